// Passes events to the front end's sink until the front end goes away.
//
// The scan thread may outlive the window or the headless host's output; it
// holds the relay, not the sink, and `detach` makes later events vanish.
#pragma once

#include <mutex>

#include "domain/event_sink.h"

namespace quillbay::app {

class EventRelay final : public domain::EventSink {
 public:
  explicit EventRelay(domain::EventSink& sink) : sink_(&sink) {}

  void emit(std::string_view name, const domain::Json& payload) override {
    std::lock_guard lock(mutex_);
    if (sink_ != nullptr) sink_->emit(name, payload);
  }

  void detach() {
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
  }

 private:
  std::mutex mutex_;
  domain::EventSink* sink_;  // guarded by mutex_
};

}  // namespace quillbay::app
