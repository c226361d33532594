// An event sink for tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "domain/event_sink.h"
#include "domain/records.h"

namespace quillbay::testing {

// Records every event and lets a test wait for one. A hook may run after
// each one, for example to raise a cancel flag at a chosen point of a scan.
// Safe to use from a scan thread.
class RecordingSink : public domain::EventSink {
 public:
  struct Event {
    std::string name;
    domain::Json payload;
  };
  // Called after the `count`-th event (counting from 1) was recorded.
  using Hook = std::function<void(std::size_t count, const Event& event)>;

  void emit(std::string_view name, const domain::Json& payload) override;

  void set_hook(Hook hook);
  // Raises `flag` when the `n`-th event arrives.
  void raise_on_event(std::size_t n, std::atomic<bool>& flag);

  // Waits (up to 30 s) for a "scan://complete" of `scan_id` and returns it.
  domain::Json wait_for_completion(std::uint64_t scan_id);
  void clear();

  std::vector<Event> events() const;
  // The payloads of the "scan://progress" events, in order.
  std::vector<domain::Json> progress() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  Hook hook_;
};

}  // namespace quillbay::testing
