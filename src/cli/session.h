// Running the core's commands from a program that does one thing and
// exits: each call waits for its reply, and a scan is waited for until its
// "scan://complete".
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/application.h"

namespace quillbay::cli {

using domain::Json;

// A scan that sends nothing (no progress, no completion) for this long is
// taken to be stuck.
inline constexpr std::chrono::milliseconds kScanSilenceLimit = std::chrono::minutes(10);

// Receives the scan's events from the scan thread: progress goes to the
// callback (on that thread), completion wakes whoever waits.
class ScanEvents final : public domain::EventSink {
 public:
  using ProgressCallback = std::function<void(const Json& progress)>;

  explicit ScanEvents(std::chrono::milliseconds silence_limit = kScanSilenceLimit) : silence_limit_(silence_limit) {}

  void emit(std::string_view name, const Json& payload) override;

  // Set before the scan starts; not called once the scan has completed.
  void on_progress(ProgressCallback callback);

  // Waits until scan `scan_id` has completed: until its "scan://complete"
  // comes, or `has_ended` (asked every half second) says it is over although
  // its completion never came. Fails with the user's message when the scan
  // sent nothing for the silence limit.
  [[nodiscard]] std::expected<void, std::string> wait_for_completion(std::uint64_t scan_id,
                                                                     const std::function<bool()>& has_ended);

 private:
  const std::chrono::milliseconds silence_limit_;
  std::mutex mutex_;
  std::condition_variable completed_;
  ProgressCallback progress_;                                                            // guarded by mutex_
  std::optional<Json> last_completion_;                                                  // guarded by mutex_
  std::chrono::steady_clock::time_point last_heard_ = std::chrono::steady_clock::now();  // guarded by mutex_
};

// Runs command `name` and waits for its one reply, also for the commands
// that reply from a worker thread.
app::CommandResult call(app::Application& application, std::string_view name, const Json& args = nullptr);

// Starts a scan of the configured roots, waits until it ends and answers as
// get_scan_results does. Fails with the refusal of start_scan, or cancels
// the scan and fails when it stopped sending events.
[[nodiscard]] app::CommandResult scan_and_wait(app::Application& application, ScanEvents& events);

}  // namespace quillbay::cli
