// The window's EventSink: scan events become calls of the page's event
// dispatcher, window.__quillbayEvent(name, payload).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "domain/event_sink.h"

namespace quillbay::shell {

// The script that hands one event to the page; harmless before the page
// has installed its dispatcher. `payload_json` is the payload's JSON text.
[[nodiscard]] std::string event_script(std::string_view name, std::string_view payload_json);

class PageEvents final : public domain::EventSink {
 public:
  PageEvents();

  // Sends later events to `view`'s page until the view is destroyed.
  // REQUIRES: main thread.
  void attach(WebKitWebView* view);

  // Any thread: writes the payload at once and delivers it on the main loop,
  // in the order of emission. Events for a window that is gone are dropped.
  void emit(std::string_view name, const domain::Json& payload) override;

 private:
  struct Target;
  struct Delivery;
  static gboolean deliver(gpointer delivery);
  static void forget_view(WebKitWebView*, gpointer target);

  const std::shared_ptr<Target> target_;
};

}  // namespace quillbay::shell
