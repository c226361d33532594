// The page's two message channels.
//
// "quillbay" carries commands: the page posts {cmd, args} and its promise
// resolves with the JSON text of the result, or is rejected with the
// command's message unchanged. "quillbayShell" carries requests to the
// window itself: {action: "pickFolder"}, {action: "startDrag"},
// {action: "setTheme", theme: "light" | "dark" | "system"},
// {action: "showHelp"} and {action: "showAbout"}. The
// bridge knows no command: it hands each one to the command handler and
// passes the answer back. Only the page's own origin is answered.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/application.h"
#include "domain/records.h"
#include "platform/folder_picker.h"
#include "shell/window_theme.h"

namespace quillbay::shell {

inline constexpr char kForeignPageMessage[] = "This page may not use Quillbay's commands.";

// Runs command `name` and calls the reply exactly once, on any thread.
using CommandHandler = std::function<void(std::string_view name, const domain::Json& args, app::Reply reply)>;

struct CommandCall {
  std::string name;
  domain::Json args;  // null when the page sent none
};

// Reads the JSON text of a message posted to "quillbay".
[[nodiscard]] std::expected<CommandCall, std::string> read_command(std::string_view message);

struct ShellRequest {
  std::string action;
  std::string theme;  // "setTheme" only: "light", "dark" or "system"
};

// Reads a message posted to "quillbayShell". A "setTheme" without one of
// the three themes is refused.
[[nodiscard]] std::expected<ShellRequest, std::string> read_shell_request(std::string_view message);

// The text the page's promise resolves with: the result as JSON text, or
// the message when the result cannot be written as JSON.
[[nodiscard]] std::expected<std::string, std::string> reply_text(const app::CommandResult& result);

// Lives as long as the process's GTK application; used on the main thread.
class Bridge {
 public:
  Bridge(CommandHandler commands, platform::FolderPicker& folder_picker, FrameTheme& frame_theme);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers both channels on `view`'s content manager, before the page
  // loads. `window` is the one startDrag moves and Help and About belong
  // to; both outlive their messages.
  void attach(WebKitWebView* view, GtkWindow* window);

 private:
  static gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_shell_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer self);
  [[nodiscard]] bool from_page() const;
  // The reply to a message the page posted; nothing after refusing a
  // message from anywhere else.
  [[nodiscard]] std::optional<app::Reply> page_reply(JSCValue* message, WebKitScriptMessageReply* reply) const;
  void start_window_drag() const;

  CommandHandler commands_;
  platform::FolderPicker& folder_picker_;
  FrameTheme& frame_theme_;
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
};

}  // namespace quillbay::shell
