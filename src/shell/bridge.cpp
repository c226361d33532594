#include "shell/bridge.h"

#include <utility>

#include "shell/help_and_about.h"
#include "shell/page_files.h"

namespace quillbay::shell {
namespace {

using domain::Json;

constexpr char kCommandChannel[] = "quillbay";
constexpr char kShellChannel[] = "quillbayShell";
constexpr char kUnreadableCommand[] = "The page sent a command that Quillbay could not read.";
constexpr char kUnreadableRequest[] = "The page asked the window for something it cannot do.";

std::expected<Json, std::string> parse_object(std::string_view message, const char* refusal) {
  auto parsed = domain::parse_json(message);
  if (!parsed || !parsed->is_object()) return std::unexpected(refusal);
  return parsed;
}

// One answer on its way to the page. Owns a reference to the reply and to
// the JavaScript context the message arrived in, which makes the answer's
// value (a context of our own made before the web context would keep
// WebDriver from attaching). Freed on the main thread.
struct PendingAnswer {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  app::CommandResult result;

  ~PendingAnswer() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

gboolean send_answer(gpointer data) {
  const auto& answer = *static_cast<PendingAnswer*>(data);
  const auto text = reply_text(answer.result);
  if (!text) {
    webkit_script_message_reply_return_error_message(answer.reply, text.error().c_str());
    return G_SOURCE_REMOVE;
  }
  JSCValue* value = jsc_value_new_string(answer.context, text->c_str());
  webkit_script_message_reply_return_value(answer.reply, value);
  g_object_unref(value);
  return G_SOURCE_REMOVE;
}

void free_answer(gpointer data) { delete static_cast<PendingAnswer*>(data); }

// A reply callable from any thread: the answer goes to the main loop, which
// alone touches WebKit. Each copy holds the same two references, which the
// single call hands on to its PendingAnswer.
app::Reply answer_on_main_loop(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return [reply, context](app::CommandResult result) {
    auto* answer = new PendingAnswer{reply, context, std::move(result)};
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, send_answer, answer, free_answer);
  };
}

std::string message_json(JSCValue* message) {
  char* json = jsc_value_to_json(message, 0);
  std::string text = json != nullptr ? json : "";
  g_free(json);
  return text;
}

}  // namespace

std::expected<CommandCall, std::string> read_command(std::string_view message) {
  auto parsed = parse_object(message, kUnreadableCommand);
  if (!parsed) return std::unexpected(parsed.error());
  const auto name = parsed->find("cmd");
  if (name == parsed->end() || !name->is_string()) return std::unexpected(kUnreadableCommand);
  const auto args = parsed->find("args");
  return CommandCall{name->get<std::string>(), args != parsed->end() ? *args : Json(nullptr)};
}

std::expected<ShellRequest, std::string> read_shell_request(std::string_view message) {
  auto parsed = parse_object(message, kUnreadableRequest);
  if (!parsed) return std::unexpected(parsed.error());
  const auto action = parsed->find("action");
  if (action == parsed->end() || !action->is_string()) return std::unexpected(kUnreadableRequest);
  ShellRequest request{action->get<std::string>(), {}};
  if (request.action != "setTheme") return request;
  const auto theme = parsed->find("theme");
  if (theme == parsed->end() || !theme->is_string()) return std::unexpected(kUnreadableRequest);
  request.theme = theme->get<std::string>();
  if (request.theme != "light" && request.theme != "dark" && request.theme != "system") {
    return std::unexpected(kUnreadableRequest);
  }
  return request;
}

std::expected<std::string, std::string> reply_text(const app::CommandResult& result) {
  if (!result) return std::unexpected(result.error());
  try {
    return result->dump();
  } catch (const Json::exception&) {
    return std::unexpected("The answer holds text that is not valid UTF-8.");
  }
}

Bridge::Bridge(CommandHandler commands, platform::FolderPicker& folder_picker, FrameTheme& frame_theme)
    : commands_(std::move(commands)), folder_picker_(folder_picker), frame_theme_(frame_theme) {}

void Bridge::attach(WebKitWebView* view, GtkWindow* window) {
  view_ = view;
  window_ = window;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kCommandChannel, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kShellChannel, nullptr);
  const std::string command_signal = std::string("script-message-with-reply-received::") + kCommandChannel;
  const std::string shell_signal = std::string("script-message-with-reply-received::") + kShellChannel;
  g_signal_connect(manager, command_signal.c_str(), G_CALLBACK(on_command), this);
  g_signal_connect(manager, shell_signal.c_str(), G_CALLBACK(on_shell_request), this);
}

// WebKitGTK does not say which frame posted a message, so this checks the
// main frame's origin, and there is no other frame: the content security
// policy admits no frame, and main_window.cpp refuses navigation outside the
// origin and any document load in a frame but the main one.
bool Bridge::from_page() const { return view_ != nullptr && is_page_origin(webkit_web_view_get_uri(view_)); }

std::optional<app::Reply> Bridge::page_reply(JSCValue* message, WebKitScriptMessageReply* reply) const {
  auto answer = answer_on_main_loop(reply, jsc_value_get_context(message));
  if (from_page()) return answer;
  answer(std::unexpected(kForeignPageMessage));
  return std::nullopt;
}

gboolean Bridge::on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  auto& bridge = *static_cast<Bridge*>(self);
  auto answer = bridge.page_reply(message, reply);
  if (!answer) return TRUE;
  auto call = read_command(message_json(message));
  if (!call) {
    (*answer)(std::unexpected(call.error()));
    return TRUE;
  }
  bridge.commands_(call->name, call->args, std::move(*answer));
  return TRUE;
}

gboolean Bridge::on_shell_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  auto& bridge = *static_cast<Bridge*>(self);
  auto page_answer = bridge.page_reply(message, reply);
  if (!page_answer) return TRUE;
  app::Reply answer = std::move(*page_answer);
  const auto request = read_shell_request(message_json(message));
  const std::string_view action = request ? std::string_view(request->action) : std::string_view();
  if (action == "pickFolder") {
    bridge.folder_picker_.pick_folder([answer = std::move(answer)](std::optional<std::string> path) {
      answer(path ? Json(std::move(*path)) : Json(nullptr));
    });
  } else if (action == "startDrag") {
    bridge.start_window_drag();
    answer(Json(nullptr));
  } else if (action == "setTheme") {
    bridge.frame_theme_.follow(request->theme);
    answer(Json(nullptr));
  } else if (action == "showHelp") {
    show_help(bridge.window_);
    answer(Json(nullptr));
  } else if (action == "showAbout") {
    show_about(bridge.window_);
    answer(Json(nullptr));
  } else {
    answer(std::unexpected(kUnreadableRequest));
  }
  return TRUE;
}

// Hands the window to the window manager for a move, as a press on a title
// bar would, from wherever the pointer is now.
void Bridge::start_window_drag() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

}  // namespace quillbay::shell
