/*
 * Builds one core from the startup paths and platform services, and routes each named command to
 * the thread it runs on. Impl holds the loaded state, an event relay in front of the sink, the
 * command table and two queues: a one-thread queue for settings commands and a pool sized by
 * kWorkerThreads for other worker commands. dispatch looks a name up and checks its arguments
 * against the table. It then runs the command on the caller or posts it, and run_guarded turns any
 * exception into the reply's message. At construction, records left by an interrupted reclaim are
 * settled and an expired-trash pass is queued. At destruction, queued work drains, a running scan
 * is cancelled and joined, and the relay lets go of the sink.
 */
#include "app/application.h"

#include <map>
#include <mutex>
#include <utility>

#include "app/app_state.h"
#include "app/cache_places.h"
#include "app/docker_commands.h"
#include "app/event_relay.h"
#include "app/kinds_command.h"
#include "app/reclaim_commands.h"
#include "app/reclaim_intents.h"
#include "app/restore_commands.h"
#include "app/scan_commands.h"
#include "app/seams.h"
#include "app/settings_commands.h"
#include "app/thread_pool.h"
#include "app/trash_commands.h"
#include "posix/clock.h"
#include "scanners/docker.h"
#include "store/store.h"

namespace quillbay::app {
namespace {

using domain::Json;

// Size given to the general worker pool only; settings commands never use it, since they go to
// their own one-thread queue so that they keep their order.
constexpr std::size_t kWorkerThreads = 4;

CommandResult json_or_message(const std::expected<Json, std::string>& result) { return result; }

// Nothing is thrown across a command boundary: a fault becomes the message.
CommandResult run_guarded(const Command& command, const Json& args) {
  // Any exception from a command's run, including one that is not a std::exception, becomes the
  // command's error text, so a thrown fault still ends in a reply instead of escaping dispatch or
  // a worker thread.
  try {
    return command.run(args);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Quillbay hit an internal error: ") + e.what());
  } catch (...) {
    return std::unexpected("Quillbay hit an internal error.");
  }
}

// Whatever the store reports about the file lands in notice and is handed to the AppState with the
// data; the state is shared so queued tasks and scan threads can hold their own reference to it.
std::shared_ptr<AppState> load_state(const StartupPaths& paths) {
  store::LoadNotice notice;
  store::AppData data = store::load(paths.data_file, &notice);
  return std::make_shared<AppState>(paths.data_file, paths.home, std::move(data), std::move(notice),
                                    paths.tool_environment);
}

// Adapts commands that succeed with no value to the command result shape: success becomes JSON
// null, and a failure keeps its message.
CommandResult no_value(const std::expected<void, std::string>& result) {
  if (!result) return std::unexpected(result.error());
  return Json(nullptr);
}

}  // namespace

struct Application::Impl {
  // Members are built in declaration order, not the order written here, so state exists before
  // register_commands runs, and the two pools, declared last, start their threads after everything
  // they may touch. An empty seam falls back to the default scan runner or thread starter.
  Impl(StartupPaths paths, PlatformServices platform, domain::EventSink& sink, Seams seams)
      : state(load_state(paths)),
        events(std::make_shared<EventRelay>(sink)),
        services(platform),
        scan_runner(seams.scan_runner ? seams.scan_runner : default_scan_runner()),
        thread_starter(seams.thread_starter ? seams.thread_starter : default_thread_starter()),
        reclaim_hooks(std::move(seams.reclaim_hooks)),
        pool(kWorkerThreads) {
    // Filled before anything is posted, and add is called nowhere else, so the table is complete
    // and unchanging by the time any command or queued task reads it.
    register_commands();
    // What a process killed mid-reclaim left is settled before any command
    // runs; its save waits on a worker, never on the thread that serves the
    // window.
    if (settle_leftover_intents(*state, services.trash)) {
      // The task keeps its own shared_ptr to the state. The empty mutation changes nothing itself,
      // so what gets written is what settling already changed in memory.
      pool.post([kept = state] {
        try {
          (void)kept->save_done_change([](store::AppData&) {});
        } catch (...) {
          // The settled records stay in memory and go with the next save.
        }
      });
    }
  }

  // The command always answers: a fault of the query becomes a report.
  scanners::docker::DockerUsage docker_usage_or_failure() {
    try {
      return scanners::docker::docker_usage(services.process_runner);
    } catch (...) {
      return scanners::docker::docker_failure_usage();
    }
  }

  // A name already in the map is not replaced: std::map::emplace keeps the first command
  // registered under it.
  void add(Command command) { commands.emplace(command.name, std::move(command)); }

  void register_commands() {
    add({"get_settings", {}, RunsOn::Settings, [this](const Json&) -> CommandResult { return get_settings(*state); }});
    add({"add_scan_root", {{"path", ArgType::String}}, RunsOn::Settings, [this](const Json& args) {
           return json_or_message(add_scan_root(*state, args["path"].get<std::string>()));
         }});
    // Runs on the caller and never touches the state: it only checks the path and answers its
    // canonical form, for example {"path": "/home/ann/src"}.
    add({"check_scan_root", {{"path", ArgType::String}}, RunsOn::Caller, [](const Json& args) -> CommandResult {
           auto canonical = checked_scan_root(args["path"].get<std::string>());
           if (!canonical) return std::unexpected(canonical.error());
           return Json{{"path", *canonical}};
         }});
    add({"remove_scan_root", {{"path", ArgType::String}}, RunsOn::Settings, [this](const Json& args) {
           return json_or_message(remove_scan_root(*state, args["path"].get<std::string>()));
         }});
    add({"set_preferences", {{"preferences", ArgType::Object}}, RunsOn::Settings, [this](const Json& args) {
           return no_value(set_preferences(*state, args["preferences"]));
         }});
    // The scan runs on a thread from thread_starter and is handed scan_threads, which the
    // destructor joins; this command only answers the id that start_scan returns.
    add({"start_scan", {}, RunsOn::Caller, [this](const Json&) -> CommandResult {
           auto id = start_scan(state, events, scan_runner, thread_starter, scan_threads);
           if (!id) return std::unexpected(id.error());
           return Json(*id);
         }});
    add({"cancel_scan", {}, RunsOn::Caller, [this](const Json&) -> CommandResult {
           cancel_scan(*state);
           return Json(nullptr);
         }});
    add({"get_scan_results", {}, RunsOn::Caller, [this](const Json&) -> CommandResult {
           return domain::to_json(get_scan_results(*state));
         }});
    add({"reveal_item", {{"itemId", ArgType::String}}, RunsOn::Caller, [this](const Json& args) {
           return no_value(reveal_item(*state, services.reveal, args["itemId"].get<std::string>()));
         }});
    add({"reclaim_items",
         {{"itemIds", ArgType::StringList}},
         RunsOn::Worker,
         [this](const Json& args) -> CommandResult {
           // operationMs is optional. When it is absent, nullopt goes to reclaim_items. When it is
           // present but not an unsigned integer, such as -5 or 1.5, the command is refused before
           // reclaim_items is called.
           std::optional<std::uint64_t> operation_ms;
           if (const auto given = args.find("operationMs"); given != args.end()) {
             if (!given->is_number_unsigned()) {
               return std::unexpected("The command \"reclaim_items\" needs \"operationMs\" as a time in ms.");
             }
             operation_ms = given->get<std::uint64_t>();
           }
           auto outcome = reclaim_items(*state, args["itemIds"].get<std::vector<std::string>>(), services.trash,
                                        reclaim_hooks, operation_ms);
           if (!outcome) return std::unexpected(outcome.error());
           // The expired-trash pass runs only after a successful reclaim, on the same worker, and
           // its own failures never change this reply.
           delete_expired_from_trash();
           return reclaim::to_json(*outcome);
         }});
    add({"get_reclaim_history", {}, RunsOn::Caller, [this](const Json&) -> CommandResult {
           return get_reclaim_history(*state);
         }});
    add({"restore_items", {{"records", ArgType::List}}, RunsOn::Worker, [this](const Json& args) -> CommandResult {
           // The table only checks that records is a list. Its entries are read here, and any
           // error from read_record_keys refuses the command before restore_items runs.
           const auto keys = read_record_keys(args["records"], "restore_items");
           if (!keys) return std::unexpected(keys.error());
           auto results = restore_items(*state, *keys, services.trash);
           if (!results) return std::unexpected(results.error());
           return to_json(*results);
         }});
    add({"delete_from_trash", {{"records", ArgType::List}}, RunsOn::Worker, [this](const Json& args) -> CommandResult {
           const auto keys = read_record_keys(args["records"], "delete_from_trash");
           if (!keys) return std::unexpected(keys.error());
           auto outcome = delete_from_trash(*state, *keys, services.trash);
           if (!outcome) return std::unexpected(outcome.error());
           return to_json(*outcome);
         }});
    add({"get_free_space", {}, RunsOn::Worker, [this](const Json&) -> CommandResult {
           return get_free_space(*state);
         }});
    add({"take_trash_notice", {}, RunsOn::Caller, [this](const Json&) -> CommandResult {
           // Hands over the last automatic deletion's outcome once: exchange leaves null behind,
           // so a second call with no deletion in between answers null.
           const std::lock_guard lock(notice_mutex);
           return std::exchange(trash_notice, Json(nullptr));
         }});
    add({"get_trash_presence", {}, RunsOn::Worker, [this](const Json&) -> CommandResult {
           return get_trash_presence(*state, services.trash);
         }});
    add({"get_kinds", {}, RunsOn::Caller, [](const Json&) -> CommandResult { return kinds_json(); }});
    add({"get_cache_places", {}, RunsOn::Caller, [this](const Json&) -> CommandResult {
           return get_cache_places(*state);
         }});
    add({"get_docker_usage", {}, RunsOn::Worker, [this](const Json&) -> CommandResult {
           return scanners::docker::to_json(docker_usage_or_failure());
         }});
    add({"get_docker_items", {}, RunsOn::Worker, [this](const Json&) -> CommandResult {
           // Refreshes docker_list as a side effect; remove_docker_items accepts only ids from the
           // latest listing made here.
           return scanners::docker::to_json(list_docker_items(services.process_runner, docker_list));
         }});
    add({"remove_docker_items",
         {{"itemIds", ArgType::StringList}},
         RunsOn::Worker,
         [this](const Json& args) -> CommandResult {
           auto outcome = remove_docker_items(*state, docker_list, services.process_runner,
                                              args["itemIds"].get<std::vector<std::string>>());
           if (!outcome) return std::unexpected(outcome.error());
           return reclaim::to_json(*outcome);
         }});
  }

  // Deletes for good what the preferences say is old enough, keeps what it
  // did until the page takes it, and tells the page there is news.
  // Never throws: what stays is tried again after the next reclaim.
  void delete_expired_from_trash() noexcept {
    // outcome stays empty when delete_expired throws or returns no outcome; in either case no
    // notice is kept and no event goes out.
    std::optional<DeleteOutcome> outcome;
    try {
      outcome = delete_expired(*state, services.trash, posix::now_ms());
    } catch (...) {
      return;
    }
    if (!outcome) return;
    {
      const std::lock_guard lock(notice_mutex);
      // A newer outcome replaces one the page has not taken yet.
      trash_notice = to_json(*outcome);
    }
    // Emitted after the lock is released, so the sink never runs while notice_mutex is held, and a
    // take_trash_notice sent in answer can take the lock.
    events->emit("trash://deleted", nullptr);
  }

  std::shared_ptr<AppState> state;
  std::shared_ptr<EventRelay> events;
  PlatformServices services;
  ScanRunner scan_runner;
  ThreadStarter thread_starter;
  reclaim::ReclaimHooks reclaim_hooks;
  DockerList docker_list;
  // std::less<> lets dispatch look names up by string_view without building a std::string.
  std::map<std::string, Command, std::less<>> commands;
  ScanThreads scan_threads;  // joined by the destructor, after the scan is cancelled
  std::mutex notice_mutex;
  Json trash_notice;  // what the last automatic deletion did, until taken; guarded by notice_mutex
  // Last: their threads stop before the rest goes away.
  ThreadPool settings_queue{1};
  ThreadPool pool;
};

Application::Application(StartupPaths paths, PlatformServices services, domain::EventSink& events)
    : Application(std::move(paths), services, events, Seams{}) {}

Application::Application(StartupPaths paths, PlatformServices services, domain::EventSink& events, Seams seams)
    : impl_(std::make_unique<Impl>(std::move(paths), services, events, std::move(seams))) {
  // Queues an expired-trash pass at start-up. The raw Impl pointer stays usable because the
  // destructor drains the pool before impl_ is destroyed.
  impl_->pool.post([impl = impl_.get()] { impl->delete_expired_from_trash(); });
}

Application::~Application() {
  wait_for_pending_commands();
  // A scan still running is cancelled and waited for; it ends at its next
  // check of the cancel flag. Its completion still reaches the sink.
  cancel_scan(*impl_->state);
  impl_->scan_threads.join_all();
  // Detached only after the join, so anything still holding the relay afterwards emits into
  // nothing instead of into a sink that may be gone.
  impl_->events->detach();
}

void Application::dispatch(std::string_view name, const domain::Json& args, Reply reply) {
  const auto found = impl_->commands.find(name);
  if (found == impl_->commands.end()) {
    reply(std::unexpected("Unknown command \"" + std::string(name) + "\"."));
    return;
  }
  const Command& command = found->second;
  // checked is the argument object itself, with null made {}, and only it is passed on, so each
  // command reads the exact object the table validated.
  auto checked = check_arguments(command, args);
  if (!checked) {
    reply(std::unexpected(checked.error()));
    return;
  }
  if (command.runs_on == RunsOn::Caller) {
    reply(run_guarded(command, *checked));
    return;
  }
  // Settings commands share one thread and run in the order they arrive; every other non-caller
  // command goes to the general pool.
  ThreadPool& runner = command.runs_on == RunsOn::Settings ? impl_->settings_queue : impl_->pool;
  // The command is captured by reference: it lives in a map node that is never changed after
  // construction, and commands is declared before the pools, so it outlives them. The checked
  // arguments are moved into the task because the caller's args may be gone by the time it runs.
  runner.post([&command, args = std::move(*checked), reply = std::move(reply)] { reply(run_guarded(command, args)); });
}

void Application::wait_for_pending_commands() {
  impl_->settings_queue.wait_idle();
  impl_->pool.wait_idle();
}

}  // namespace quillbay::app
