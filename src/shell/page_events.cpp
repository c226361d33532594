#include "shell/page_events.h"

#include <utility>

namespace quillbay::shell {

// The view events go to; outlives every delivery that names it.
struct PageEvents::Target {
  WebKitWebView* view = nullptr;  // main thread only
};

struct PageEvents::Delivery {
  std::shared_ptr<Target> target;
  std::string script;
};

std::string event_script(std::string_view name, std::string_view payload_json) {
  std::string script = "window.__quillbayEvent && window.__quillbayEvent(";
  script.append(domain::Json(std::string(name)).dump()).append(", ").append(payload_json).append(");");
  return script;
}

PageEvents::PageEvents() : target_(std::make_shared<Target>()) {}

void PageEvents::attach(WebKitWebView* view) {
  target_->view = view;
  g_signal_connect(view, "destroy", G_CALLBACK(forget_view), target_.get());
}

void PageEvents::forget_view(WebKitWebView*, gpointer target) { static_cast<Target*>(target)->view = nullptr; }

void PageEvents::emit(std::string_view name, const domain::Json& payload) {
  // Invalid UTF-8 cannot reach here through the core; replacing it keeps
  // emit from throwing all the same.
  const std::string payload_json = payload.dump(-1, ' ', false, domain::Json::error_handler_t::replace);
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver,
                             new Delivery{target_, event_script(name, payload_json)},
                             [](gpointer delivery) { delete static_cast<Delivery*>(delivery); });
}

gboolean PageEvents::deliver(gpointer data) {
  const auto& delivery = *static_cast<Delivery*>(data);
  if (WebKitWebView* view = delivery.target->view) {
    webkit_web_view_evaluate_javascript(view, delivery.script.c_str(), static_cast<gssize>(delivery.script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace quillbay::shell
