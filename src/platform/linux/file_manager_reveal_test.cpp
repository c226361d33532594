/*
 * Tests FileManagerReveal inside helper processes that start from an isolated desktop environment.
 * The cases cover a desktop with no session bus, a fresh bus with no file manager, a registered
 * application for folders, and a fake file manager that owns the bus name. The fake serves D-Bus
 * calls from its own thread and main context in the same helper process. The test reads back the
 * calls it recorded. Helper actions are registered at static initialization and started by
 * run_helper, optionally under a launcher such as dbus-run-session.
 */
#include "platform/linux/file_manager_reveal.h"

#include <gio/gio.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/testing/helper_process.h"
#include "support/temp_dir.h"

namespace quillbay::platform {
namespace {

using namespace std::chrono_literals;
namespace support = quillbay::testing;

// Introspection data used to register the object path. Calls matching ShowItems(as, s) are
// dispatched to on_call.
constexpr const char* kFileManagerInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A stand-in file manager: owns org.freedesktop.FileManager1 on its own
// connection to the session bus and records every call it receives, served
// from a thread of its own while the test calls FileManagerReveal.
class FakeFileManager {
 public:
  // thread_ is the last member, so every other field is initialized before serve() starts on the
  // new thread. The constructor then blocks until serve() reports whether it owns the name.
  FakeFileManager() : thread_([this] { serve(); }) { setup_error_ = ready_.get_future().get(); }
  ~FakeFileManager() { stop(); }

  // Empty once the name is owned, else why the fake could not start.
  const std::string& setup_error() const { return setup_error_; }

  // Stops serving and returns the calls received, one line each.
  std::string stop() {
    // The joinable check makes stop() idempotent, since the destructor calls it again after an
    // explicit stop.
    if (thread_.joinable()) {
      // The idle source is attached to the serving thread's context, so g_main_loop_quit runs on
      // that thread, inside its loop.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit,
          [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_, nullptr);
      // Attaching takes its own reference, so dropping ours keeps the source alive until it runs.
      g_source_attach(quit, context_);
      g_source_unref(quit);
      thread_.join();
    }
    // Read only after join, so on_call can no longer be writing it.
    return calls_;
  }

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char* interface, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    char* printed = g_variant_print(parameters, TRUE);
    static_cast<FakeFileManager*>(self)->calls_ += std::string(interface) + "." + method + " " + printed + "\n";
    g_free(printed);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // The object is registered before the name is requested, so a call arriving as soon as the name
  // is owned finds a handler. Returns an empty string on success.
  std::string own_name(GDBusConnection* bus, GDBusNodeInfo* node) {
    // Static because the registration keeps a pointer to the vtable. Only method calls are
    // handled.
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    GError* error = nullptr;
    if (g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                          nullptr, &error) == 0) {
      return error->message;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) return error->message;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // Only an answer of 1 counts as owning the name.
    return answer == 1 ? "" : "the name is taken";
  }

  // Pushes its own context as the thread default before connecting, so the connection dispatches
  // incoming calls to this thread's loop.
  void serve() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    // A private connection, separate from the shared one that show_items gets with g_bus_get_sync.
    // The flags authenticate as a client and register with the message bus before RequestName.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerInterface, nullptr);
    const std::string problem = bus == nullptr ? error->message : own_name(bus, node);
    // Unblocks the constructor with either an empty string or the reason setup failed.
    ready_.set_value(problem);
    // The loop runs only after setup succeeds, until stop() queues the quit.
    if (problem.empty()) g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    if (bus != nullptr) g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
  }

  std::promise<std::string> ready_;
  std::string setup_error_;
  std::string calls_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

std::string reveal_in_helper(const std::string& path) {
  const auto revealed = FileManagerReveal().reveal(path);
  return revealed ? "revealed" : "error: " + revealed.error();
}

// The fake runs in the same helper process, so it shares the session bus the launcher provides.
// The output is the reveal's answer, then the recorded calls.
std::string reveal_to_fake_file_manager(const std::string& path) {
  FakeFileManager file_manager;
  if (!file_manager.setup_error().empty()) return "fake failed: " + file_manager.setup_error();
  const std::string answer = reveal_in_helper(path);
  return answer + "\n" + file_manager.stop();
}

[[maybe_unused]] const bool kServesReveal = testing::serve_helper("reveal", reveal_in_helper);
[[maybe_unused]] const bool kServesFake = testing::serve_helper("reveal-to-fake", reveal_to_fake_file_manager);

// An environment with no session bus, no display and no registered
// applications: nothing can show the folder.
std::vector<std::string> bare_desktop(const support::TempDir& dir) {
  // The XDG folders exist but are empty, so GIO finds no .desktop files or default applications.
  // The list sets no session bus address and no display.
  for (const char* folder : {"home", "data", "data-dirs", "config", "config-dirs"}) {
    support::make_dirs(dir / folder);
  }
  return {"HOME=" + dir / "home",
          "XDG_DATA_HOME=" + dir / "data",
          "XDG_DATA_DIRS=" + dir / "data-dirs",
          "XDG_CONFIG_HOME=" + dir / "config",
          "XDG_CONFIG_DIRS=" + dir / "config-dirs",
          "PATH=/usr/bin:/bin"};
}

constexpr const char* kDbusRunSession = "/usr/bin/dbus-run-session";

// Neither without a session bus nor with a bus where no file manager owns
// the name may the reveal wait long; with no application for folders
// either, the message names the item and the folder to open instead.
TEST(FileManagerReveal, WithoutAFileManagerFailsQuicklyWithAMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> launcher;
  };
  // The bus case runs only where dbus-run-session exists; it gives the helper a fresh bus on which
  // no one owns the file manager's name.
  std::vector<Case> cases = {{"no session bus", {}}};
  if (support::exists(kDbusRunSession)) {
    cases.push_back({"a session bus without file manager", {kDbusRunSession, "--"}});
  }
  for (const Case& c : cases) {
    support::TempDir dir;
    support::make_dirs(dir / "projects/app/node_modules");
    const auto started = std::chrono::steady_clock::now();
    const auto answer = testing::run_helper({.action = "reveal",
                                             .argument = dir / "projects/app/node_modules",
                                             .environment = bare_desktop(dir),
                                             .launcher = c.launcher},
                                            30s);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error();
    // The folder in the message is the parent's local path, <dir>/projects/app.
    EXPECT_EQ(*answer,
              "error: Could not show node_modules in Files: no file manager is available. Open its folder "
              "yourself: " +
                  dir / "projects/app")
        << c.name;
    // The helper gets 30 seconds, but a reveal that fails at once stays well under 5.
    EXPECT_LT(elapsed, 5s) << c.name;
  }
}

// With no file manager on the bus, the folder opens in the desktop's
// application for folders.
TEST(FileManagerReveal, WithoutAFileManagerOpensTheFolderInTheApplicationForFolders) {
  support::TempDir dir;
  support::make_dirs(dir / "projects/app/node_modules");
  auto environment = bare_desktop(dir);
  // The global data dirs hold folders.desktop, which claims inode/directory, and mimeapps.list
  // makes it the default. Exec=/bin/true makes the launch succeed without opening anything. With
  // no bus, ShowItems fails and this fallback is taken.
  support::make_dirs(dir / "data-dirs/applications");
  support::write_file(
      dir / "data-dirs/applications/folders.desktop",
      "[Desktop Entry]\nType=Application\nName=Folders\nExec=/bin/true %U\nMimeType=inode/directory;\n");
  support::write_file(dir / "config/mimeapps.list", "[Default Applications]\ninode/directory=folders.desktop\n");

  const auto answer = testing::run_helper(
      {.action = "reveal", .argument = dir / "projects/app/node_modules", .environment = environment}, 30s);

  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, "revealed");
}

TEST(FileManagerReveal, FailuresNameTheItemAndWhatFailed) {
  EXPECT_EQ(reveal_failure("node_modules", "Failed to execute child process “nautilus”"),
            "Could not show node_modules in Files: Failed to execute child process “nautilus”");
}

TEST(FileManagerReveal, AsksTheFileManagerOnTheSessionBusToShowTheItem) {
  if (!support::exists(kDbusRunSession)) GTEST_SKIP() << "needs " << kDbusRunSession;
  support::TempDir dir;
  // The space in the path checks that the URI sent over the bus is percent-encoded.
  const std::string item = dir / "my project/node_modules";
  support::make_dirs(item);

  const auto answer = testing::run_helper({.action = "reveal-to-fake",
                                           .argument = item,
                                           .environment = bare_desktop(dir),
                                           .launcher = {kDbusRunSession, "--"}},
                                          30s);

  ASSERT_TRUE(answer.has_value()) << answer.error();
  // Exactly one ShowItems call, with an empty second argument, followed by the "revealed" answer
  // that precedes it.
  EXPECT_EQ(*answer, "revealed\norg.freedesktop.FileManager1.ShowItems (['file://" + dir.path() +
                         "/my%20project/node_modules'], '')\n");
}

}  // namespace
}  // namespace quillbay::platform
