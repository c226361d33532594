// Running external programs on Linux.
#pragma once

#include "platform/services.h"

namespace quillbay::platform {

// Starts programs with posix_spawn, in a process group of their own, with
// standard input from /dev/null and both outputs read through pipes until
// the program ends. On time-out the whole group is killed with SIGKILL and
// reaped; no path through `run` leaves a child behind. Holds no state: one
// instance may serve several threads at once.
class LinuxProcessRunner final : public ProcessRunner {
 public:
  [[nodiscard]] std::expected<ProcessResult, std::string> run(const std::vector<std::string>& argv,
                                                              std::chrono::milliseconds timeout) override;
};

}  // namespace quillbay::platform
