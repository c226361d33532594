// Where the scan's events go: the window, the headless host or a test.
#pragma once

#include <string_view>

#include "domain/records.h"

namespace quillbay::domain {

inline constexpr std::string_view kProgressEvent = "scan://progress";
inline constexpr std::string_view kCompleteEvent = "scan://complete";

// Receives named events with a JSON payload. May be called from the scan
// thread; implementations pass the event on without blocking for long and
// never throw (a failure to deliver is ignored).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view name, const Json& payload) = 0;
};

}  // namespace quillbay::domain
