#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/application.h"
#include "platform/system_services.h"
#include "shell/bridge.h"
#include "shell/gtk_folder_picker.h"
#include "shell/main_window.h"
#include "shell/page_events.h"
#include "shell/page_files.h"
#include "shell/window_theme.h"
#include "store/store.h"

namespace quillbay::shell {
namespace {

constexpr char kAutomationSwitch[] = "automation";
constexpr char kVersionSwitch[] = "version";
constexpr char kAutomationName[] = "quillbay";
constexpr char kPickedFolderVariable[] = "QUILLBAY_TEST_PICKED_FOLDER";

// The folder picker the page gets. A native dialog cannot be answered
// through WebDriver on a virtual display, so a window started with
// --automation answers with QUILLBAY_TEST_PICKED_FOLDER when that is set (an
// empty value as if the user cancelled). Without --automation, or without
// the variable, the dialog always opens.
class FolderPickerForPage final : public platform::FolderPicker {
 public:
  FolderPickerForPage(platform::FolderPicker& dialog, const bool& automation)
      : dialog_(dialog), automation_(automation) {}

  void pick_folder(Done done) override {
    const char* scripted = automation_ ? std::getenv(kPickedFolderVariable) : nullptr;
    if (scripted == nullptr) {
      dialog_.pick_folder(std::move(done));
      return;
    }
    done(*scripted != '\0' ? std::optional<std::string>(scripted) : std::nullopt);
  }

 private:
  platform::FolderPicker& dialog_;
  const bool& automation_;  // set from the command line before any request
};

// Everything the running application owns, in start-up order. Lives on
// run()'s stack for the whole process; GTK callbacks get a pointer to it.
struct Shell {
  explicit Shell(GtkApplication* gtk_application)
      : gtk(gtk_application),
        folder_picker(gtk_application),
        bridge([this](std::string_view name, const domain::Json& args,
                      app::Reply reply) { application->dispatch(name, args, std::move(reply)); },
               picker_for_page, frame_theme) {}

  ~Shell() {
    if (window.window != nullptr) gtk_widget_destroy(GTK_WIDGET(window.window));
    if (context != nullptr) g_object_unref(context);
  }

  [[nodiscard]] std::expected<void, std::string> set_up();
  void open_window();

  GtkApplication* gtk;
  bool automation = false;
  int exit_status = EXIT_SUCCESS;

  GtkFolderPicker folder_picker;
  FolderPickerForPage picker_for_page{folder_picker, automation};
  std::optional<platform::SystemServices> system;  // made once the folders are known
  PageEvents events;                               // declared before the application, whose scans emit into it
  FrameTheme frame_theme;
  Bridge bridge;  // the command handler; commands reach the application

  std::unique_ptr<app::Application> application;
  WebKitWebContext* context = nullptr;
  MainWindow window{};  // both null once the window is gone
};

std::expected<void, std::string> Shell::set_up() {
  auto made = platform::make_system_services(QUILLBAY_APP_ID);
  if (!made) return std::unexpected(made.error());
  system = std::move(*made);
  application = std::make_unique<app::Application>(
      app::StartupPaths{store::data_file_in(system->paths.app_data), system->paths.home,
                        system->paths.tool_environment},
      app::PlatformServices{*system->trash, *system->reveal, *system->process_runner}, events);
  open_window();
  return {};
}

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer shell) {
  return static_cast<Shell*>(shell)->window.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer shell) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  webkit_application_info_set_version(info, QUILLBAY_VERSION_MAJOR, QUILLBAY_VERSION_MINOR, QUILLBAY_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), shell);
}

void close_window(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void forget_window(GtkWidget*, gpointer shell) { static_cast<Shell*>(shell)->window = {}; }

void Shell::open_window() {
  context = webkit_web_context_new_ephemeral();
  // One local page: no memory cache for other documents.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  window = create_main_window(gtk, context, automation);
  bridge.attach(window.view, window.window);
  events.attach(window.view);
  g_signal_connect(window.view, "close", G_CALLBACK(close_window), window.window);
  g_signal_connect(window.window, "destroy", G_CALLBACK(forget_window), this);
  webkit_web_view_load_uri(window.view, kPageUri);
  gtk_window_present(window.window);
}

gint on_local_options(GApplication* gtk, GVariantDict* options, gpointer shell) {
  if (g_variant_dict_contains(options, kVersionSwitch)) {
    std::printf("quillbay %s\n", QUILLBAY_VERSION);
    return EXIT_SUCCESS;
  }
  if (g_variant_dict_contains(options, kAutomationSwitch)) {
    static_cast<Shell*>(shell)->automation = true;
    // A window under test never hands over to, or takes over, a user's one.
    g_application_set_flags(gtk,
                            static_cast<GApplicationFlags>(g_application_get_flags(gtk) | G_APPLICATION_NON_UNIQUE));
  }
  return -1;
}

void on_activate(GApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.application) {
    if (shell.window.window != nullptr) gtk_window_present(shell.window.window);
    return;
  }
  if (auto started = shell.set_up(); !started) {
    std::fprintf(stderr, "quillbay: cannot start: %s\n", started.error().c_str());
    shell.exit_status = EXIT_FAILURE;
  }
}

}  // namespace

int run(int argc, char** argv) {
  g_set_application_name("Quillbay");
  GtkApplication* gtk = gtk_application_new(QUILLBAY_APP_ID, G_APPLICATION_DEFAULT_FLAGS);
  int status = EXIT_FAILURE;
  {
    Shell shell(gtk);
    g_application_add_main_option(G_APPLICATION(gtk), kAutomationSwitch, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                  "Let a WebDriver client control the window (for tests)", nullptr);
    g_application_add_main_option(G_APPLICATION(gtk), kVersionSwitch, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                  "Print the version and exit", nullptr);
    g_signal_connect(gtk, "handle-local-options", G_CALLBACK(on_local_options), &shell);
    g_signal_connect(gtk, "activate", G_CALLBACK(on_activate), &shell);
    status = g_application_run(G_APPLICATION(gtk), argc, argv);
    if (shell.exit_status != EXIT_SUCCESS) status = shell.exit_status;
  }
  g_object_unref(gtk);
  return status;
}

}  // namespace quillbay::shell
