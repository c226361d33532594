// Writes whole JSON lines to an output stream from any thread, one at a
// time, flushed at once, so replies and events never interleave.
#pragma once

#include <mutex>
#include <ostream>

#include "domain/event_sink.h"

namespace quillbay::headless {

class LineWriter final : public domain::EventSink {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}

  void write(const domain::Json& line);
  // {"event": name, "payload": payload}
  void emit(std::string_view name, const domain::Json& payload) override;

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

}  // namespace quillbay::headless
