/*
 * Turns the core's asynchronous commands and scan events into blocking calls for the command-line
 * tool. call() waits on a promise that the dispatch callback fulfils. scan_and_wait() starts a
 * scan, and ScanEvents then blocks until the scan's completion arrives, polling shows the scan has
 * ended, or the scan stays silent for the limit. ScanEvents' mutex guards the progress callback,
 * the last completion and the last-heard time that emit updates from the scan thread.
 */
#include "cli/session.h"

#include <future>

namespace quillbay::cli {
namespace {

// Whole minutes when there is at least one, else whole seconds, both truncated: 90 s reads "1
// minute", 1 s "1 second".
std::string duration_text(std::chrono::milliseconds duration) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
  if (minutes > 0) return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

void ScanEvents::emit(std::string_view name, const Json& payload) {
  std::unique_lock lock(mutex_);
  last_heard_ = std::chrono::steady_clock::now();
  if (name == domain::kCompleteEvent) {
    last_completion_ = payload;
    completed_.notify_all();
    return;
  }
  if (name == domain::kProgressEvent && progress_) {
    // The callback is copied and run after unlocking, so it never holds up the waiter and may take
    // the mutex itself; wait_for_completion can clear progress_ in the meantime.
    const ProgressCallback callback = progress_;
    lock.unlock();
    callback(payload);
  }
}

void ScanEvents::on_progress(ProgressCallback callback) {
  std::lock_guard lock(mutex_);
  progress_ = std::move(callback);
}

std::expected<void, std::string> ScanEvents::wait_for_completion(std::uint64_t scan_id,
                                                                 const std::function<bool()>& has_ended) {
  constexpr auto kPoll = std::chrono::milliseconds(500);
  std::unique_lock lock(mutex_);
  // Silence is counted from the start of the wait, not from when the object was built.
  last_heard_ = std::chrono::steady_clock::now();
  const auto completed = [&] {
    // Requiring a matching scanId keeps a completion left over from an earlier scan from ending
    // this wait.
    return last_completion_ && last_completion_->value("scanId", std::uint64_t{0}) == scan_id;
  };
  while (!completed_.wait_for(lock, kPoll, completed)) {
    if (std::chrono::steady_clock::now() - last_heard_ >= silence_limit_) {
      progress_ = nullptr;
      return std::unexpected("The scan sent no news for " + duration_text(silence_limit_) + " and was cancelled.");
    }
    // has_ended runs commands on the core, so it is called without the mutex, which leaves emit
    // free to run meanwhile.
    lock.unlock();
    const bool ended = has_ended();
    lock.lock();
    if (ended) break;  // its results are in place although its completion was lost
  }
  progress_ = nullptr;
  return {};
}

app::CommandResult call(app::Application& application, std::string_view name, const Json& args) {
  std::promise<app::CommandResult> answer;
  auto reply = answer.get_future();
  application.dispatch(name, args, [&answer](app::CommandResult result) { answer.set_value(std::move(result)); });
  return reply.get();
}

app::CommandResult scan_and_wait(app::Application& application, ScanEvents& events) {
  const auto started = call(application, "start_scan");
  if (!started) return started;
  const std::uint64_t scan_id = started->get<std::uint64_t>();
  const auto has_ended = [&application, scan_id] {
    // Results that cannot be read are not those of a running scan, which
    // has none yet; asking for them again tells the user why.
    const auto results = call(application, "get_scan_results");
    return !results || results->value("scanId", std::uint64_t{0}) != scan_id ||
           results->value("status", std::string()) != "running";
  };
  if (auto waited = events.wait_for_completion(scan_id, has_ended); !waited) {
    (void)call(application, "cancel_scan");
    return std::unexpected(waited.error());
  }
  return call(application, "get_scan_results");
}

}  // namespace quillbay::cli
