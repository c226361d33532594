// The window's EventSink: scan events become calls of the page's event
// dispatcher, window.__quillbayEvent(name, payload).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "domain/event_sink.h"

namespace quillbay::shell {

// The script that hands one event to the page; harmless before the page
// has installed its dispatcher. `payload_json` is the payload's JSON text.
[[nodiscard]] std::string event_script(std::string_view name, std::string_view payload_json);

// The newest progress event not yet handed to the page. Progress can come
// thousands of times a second; the page needs at most one a frame, and none
// once another event (the scan's end) has been sent after it. Any thread.
class LatestProgress {
 public:
  // Keeps `script` in place of any waiting one; true when none was waiting,
  // so the caller schedules one delivery.
  [[nodiscard]] bool offer(std::string script);
  // Drops the waiting script, if any: a later event supersedes it.
  void supersede();
  // The waiting script, now no longer waiting.
  [[nodiscard]] std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> script_;
  bool scheduled_ = false;
};

class PageEvents final : public domain::EventSink {
 public:
  PageEvents();

  // Sends later events to `view`'s page until the view is destroyed.
  // REQUIRES: main thread.
  void attach(WebKitWebView* view);

  // Any thread: writes the payload at once and delivers it on the main loop,
  // in the order of emission, except that "scan://progress" goes at most
  // once a frame, the newest only, and never after a later event. Events
  // for a window that is gone are dropped.
  void emit(std::string_view name, const domain::Json& payload) override;

 private:
  struct Target;
  struct Delivery;
  static gboolean deliver(gpointer delivery);
  static gboolean deliver_progress(gpointer target);
  static void forget_view(WebKitWebView*, gpointer target);

  const std::shared_ptr<Target> target_;
};

}  // namespace quillbay::shell
