// One running Quillbay core: the application state, the worker pool and the
// command table, shared by both front ends (the window and the headless
// host).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "domain/event_sink.h"
#include "domain/records.h"
#include "domain/tool_environment.h"
#include "platform/services.h"

namespace quillbay::app {

// Receives the one answer of a command: its JSON result (null for commands
// without one) or the user's message.
using Reply = std::function<void(CommandResult)>;

struct StartupPaths {
  std::string data_file;  // the data directory joined with "quillbay.json"
  std::string home;       // the user's home directory
  // Where tools keep their caches; read once by the platform, like `home`.
  domain::ToolEnvironment tool_environment{};
};

// The operating-system services the commands use. They must outlive the
// Application.
struct PlatformServices {
  platform::Trash& trash;
  platform::Reveal& reveal;
  platform::ProcessRunner& process_runner;
};

// Steps tests may replace; see app/seams.h.
struct Seams;

class Application {
 public:
  // Loads the data file (never fails: an unusable file is set aside) and
  // builds the state. `events` receives "scan://progress" and
  // "scan://complete" from the scan thread and must outlive every scan.
  Application(StartupPaths paths, PlatformServices services, domain::EventSink& events);
  // The same with some steps replaced by tests.
  Application(StartupPaths paths, PlatformServices services, domain::EventSink& events, Seams seams);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs command `name` with its named arguments (an object, or null for
  // none) and calls `reply` exactly once. Commands that run on the calling
  // thread reply before dispatch returns; "reclaim_items",
  // "restore_items", "get_trash_presence", "get_docker_usage",
  // "get_docker_items" and "remove_docker_items" reply later from a worker
  // thread, and the settings commands ("get_settings", "add_scan_root",
  // "remove_scan_root", "set_preferences") from a worker that takes them in
  // order, so the caller's thread is never blocked by them, nor by the data
  // file's lock. Unknown commands and missing or
  // mistyped arguments are refused before anything runs.
  void dispatch(std::string_view name, const domain::Json& args, Reply reply);

  // Blocks until every command handed to the worker pool has replied.
  void wait_for_pending_commands();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillbay::app
