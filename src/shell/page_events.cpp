/*
 * Turns events emitted on any thread into scripts run in the web view on the GTK main loop. emit
 * writes the payload as JSON, wraps it with event_script and, for most events, queues a one-shot
 * main-context call carrying a Delivery. Progress events instead wait in the Target's
 * LatestProgress, and a 16 ms timeout is queued only when none is already pending. Queued work
 * holds a shared_ptr to the Target, so the Target lives as long as any of it. The view's destroy
 * signal clears the Target's view, and deliveries that run after that drop their script.
 */
#include "shell/page_events.h"

#include <utility>

namespace quillbay::shell {

namespace {

constexpr std::string_view kProgressEvent = "scan://progress";
// About one frame at 60 frames a second, so progress reaches the page at most this often.
constexpr guint kFrameMs = 16;

void run_in(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace

bool LatestProgress::offer(std::string script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
  // Returns true only when scheduled_ was false. For offers "a" then "b" before the timeout runs,
  // the first returns true and the second false, and take then yields "b".
  return !std::exchange(scheduled_, true);
}

void LatestProgress::supersede() {
  std::lock_guard lock(mutex_);
  // Leaves scheduled_ set, so the pending timeout still runs; its take finds nothing and clears
  // the flag.
  script_.reset();
}

std::optional<std::string> LatestProgress::take() {
  std::lock_guard lock(mutex_);
  // Cleared under the same lock as the script, so an offer made after this returns true and
  // schedules a fresh delivery.
  scheduled_ = false;
  return std::exchange(script_, std::nullopt);
}

// The view events go to; outlives every delivery that names it.
struct PageEvents::Target {
  WebKitWebView* view = nullptr;  // main thread only
  LatestProgress progress;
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
  // The handler gets the raw Target. Clearing view on destroy makes every later delivery skip the
  // page.
  g_signal_connect(view, "destroy", G_CALLBACK(forget_view), target_.get());
}

void PageEvents::forget_view(WebKitWebView*, gpointer target) { static_cast<Target*>(target)->view = nullptr; }

void PageEvents::emit(std::string_view name, const domain::Json& payload) {
  // Invalid UTF-8 cannot reach here through the core; replacing it keeps
  // emit from throwing all the same.
  const std::string payload_json = payload.dump(-1, ' ', false, domain::Json::error_handler_t::replace);
  if (name == kProgressEvent) {
    if (target_->progress.offer(event_script(name, payload_json))) {
      // The timeout's data is a heap copy of the shared_ptr, freed by the destroy notify after the
      // single run.
      g_timeout_add_full(G_PRIORITY_DEFAULT, kFrameMs, deliver_progress, new std::shared_ptr<Target>(target_),
                         [](gpointer target) { delete static_cast<std::shared_ptr<Target>*>(target); });
    }
    return;
  }
  // Drops any waiting progress first, so a stale progress script cannot reach the page after this
  // event, such as the scan's end.
  target_->progress.supersede();
  // A null context means the default main context. The Delivery copies the shared_ptr and is
  // deleted by the notify once the call is done.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver,
                             new Delivery{target_, event_script(name, payload_json)},
                             [](gpointer delivery) { delete static_cast<Delivery*>(delivery); });
}

gboolean PageEvents::deliver(gpointer data) {
  const auto& delivery = *static_cast<Delivery*>(data);
  // A null view means the window is gone, and the event is dropped.
  if (WebKitWebView* view = delivery.target->view) run_in(view, delivery.script);
  return G_SOURCE_REMOVE;
}

gboolean PageEvents::deliver_progress(gpointer data) {
  Target& target = **static_cast<std::shared_ptr<Target>*>(data);
  const auto script = target.progress.take();
  // The script is empty when a later event superseded it or an earlier run already took it.
  if (script && target.view != nullptr) run_in(target.view, *script);
  return G_SOURCE_REMOVE;
}

}  // namespace quillbay::shell
