#include "cli/session.h"

#include <future>

namespace quillbay::cli {

void ScanEvents::emit(std::string_view name, const Json& payload) {
  std::unique_lock lock(mutex_);
  if (name == domain::kCompleteEvent) {
    last_completion_ = payload;
    completed_.notify_all();
    return;
  }
  if (name == domain::kProgressEvent && progress_) {
    const ProgressCallback callback = progress_;
    lock.unlock();
    callback(payload);
  }
}

void ScanEvents::on_progress(ProgressCallback callback) {
  std::lock_guard lock(mutex_);
  progress_ = std::move(callback);
}

Json ScanEvents::wait_for_completion(std::uint64_t scan_id) {
  std::unique_lock lock(mutex_);
  completed_.wait(lock,
                  [&] { return last_completion_ && last_completion_->value("scanId", std::uint64_t{0}) == scan_id; });
  progress_ = nullptr;
  return *last_completion_;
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
  events.wait_for_completion(started->get<std::uint64_t>());
  return call(application, "get_scan_results");
}

}  // namespace quillbay::cli
