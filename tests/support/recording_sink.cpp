/*
 * Records every event under one mutex and wakes waiters on each emit. wait_for_completion searches
 * the whole recorded list for a completion of the given scan. A single replaceable hook runs after
 * each event.
 */
#include "support/recording_sink.h"

#include <chrono>
#include <utility>

#include <gtest/gtest.h>

namespace quillbay::testing {

void RecordingSink::emit(std::string_view name, const domain::Json& payload) {
  // The hook is copied under the lock and called after the lock is released, so a hook may call
  // back into this sink without deadlock.
  Hook hook;
  Event event{std::string(name), payload};
  std::size_t count = 0;
  {
    const std::lock_guard lock(mutex_);
    events_.push_back(event);
    count = events_.size();
    hook = hook_;
  }
  changed_.notify_all();
  if (hook) hook(count, event);
}

void RecordingSink::set_hook(Hook hook) {
  const std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void RecordingSink::raise_on_event(std::size_t n, std::atomic<bool>& flag) {
  set_hook([n, &flag](std::size_t count, const Event&) {
    // Compares with the count of this very event, so the flag rises once, when event n is
    // recorded; n of 0 never matches.
    if (count == n) flag = true;
  });
}

std::vector<RecordingSink::Event> RecordingSink::events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

std::vector<domain::Json> RecordingSink::progress() const {
  const std::lock_guard lock(mutex_);
  std::vector<domain::Json> payloads;
  for (const Event& event : events_) {
    if (event.name == domain::kProgressEvent) payloads.push_back(event.payload);
  }
  return payloads;
}

domain::Json RecordingSink::wait_for_completion(std::uint64_t scan_id) {
  std::unique_lock lock(mutex_);
  domain::Json found;
  const bool arrived = changed_.wait_for(lock, std::chrono::seconds(30), [&] {
    for (const Event& event : events_) {
      if (event.name == domain::kCompleteEvent && event.payload["scanId"] == scan_id) {
        found = event.payload;
        return true;
      }
    }
    return false;
  });
  // On timeout the test is marked failed but goes on, with a default Json returned.
  if (!arrived) ADD_FAILURE() << "no scan://complete for scan " << scan_id;
  return found;
}

void RecordingSink::clear() {
  const std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace quillbay::testing
