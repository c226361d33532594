// Running the core's commands from a program that does one thing and
// exits: each call waits for its reply, and a scan is waited for until its
// "scan://complete".
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/application.h"

namespace quillbay::cli {

using domain::Json;

// Receives the scan's events from the scan thread: progress goes to the
// callback (on that thread), completion wakes whoever waits.
class ScanEvents final : public domain::EventSink {
 public:
  using ProgressCallback = std::function<void(const Json& progress)>;

  void emit(std::string_view name, const Json& payload) override;

  // Set before the scan starts; not called once the scan has completed.
  void on_progress(ProgressCallback callback);

  // The "scan://complete" payload of scan `scan_id`, once it has come.
  Json wait_for_completion(std::uint64_t scan_id);

 private:
  std::mutex mutex_;
  std::condition_variable completed_;
  ProgressCallback progress_;            // guarded by mutex_
  std::optional<Json> last_completion_;  // guarded by mutex_
};

// Runs command `name` and waits for its one reply, also for the commands
// that reply from a worker thread.
app::CommandResult call(app::Application& application, std::string_view name, const Json& args = nullptr);

// Starts a scan of the configured roots, waits until it ends and answers as
// get_scan_results does. Fails with the refusal of start_scan.
[[nodiscard]] app::CommandResult scan_and_wait(app::Application& application, ScanEvents& events);

}  // namespace quillbay::cli
