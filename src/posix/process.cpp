#include "posix/process.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace quillbay::posix {

bool process_is_gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

pid_t current_process_id() { return ::getpid(); }

std::uint64_t open_file_limit(std::uint64_t fallback) {
  rlimit limit{};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<std::uint64_t>(limit.rlim_cur) : fallback;
}

}  // namespace quillbay::posix
