// Starting, cancelling and reading scans, and keeping stored results honest
// after the file system changed.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/event_relay.h"
#include "domain/records.h"
#include "scan/run_scan.h"

namespace quillbay::app {

// What a scan thread is given when it starts.
struct ScanJob {
  std::uint64_t scan_id = 0;
  std::vector<std::string> scan_roots;
  std::string home;
  std::shared_ptr<std::atomic<bool>> cancel;
  domain::ToolEnvironment tool_environment;
  std::vector<std::string> disabled_kind_groups;
};

// Runs one scan; the production runner is scan::run_scan. Tests substitute
// one that throws to reach the failure path.
using ScanRunner = std::function<scan::ScanOutput(const ScanJob&, domain::EventSink&)>;
ScanRunner default_scan_runner();

// Runs `work` on a new thread, which the caller owns; throws
// (std::system_error) when no thread can be made. Tests substitute one that
// fails.
using ThreadStarter = std::function<std::jthread(std::function<void()> work)>;
ThreadStarter default_thread_starter();

// The scan threads of one Application. Every thread is joined: those whose
// work has ended when the next starts, the rest when this goes away (after
// the scan was cancelled), so no scan outlives its owner.
class ScanThreads {
 public:
  ScanThreads() = default;
  ScanThreads(const ScanThreads&) = delete;
  ScanThreads& operator=(const ScanThreads&) = delete;
  ~ScanThreads() { join_all(); }

  // Starts `work` with `start_thread` and keeps the thread. Not thread-safe:
  // call it from the thread that serves commands.
  void start(const ThreadStarter& start_thread, std::function<void()> work);
  void join_all();

 private:
  struct Owned {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::vector<Owned> threads_;
};

// Starts a scan thread (kept by `threads`) and returns the new scan id, or
// the refusal. When no thread can be started, the scan state is put back as
// it was and the starter's exception goes on to the caller.
[[nodiscard]] std::expected<std::uint64_t, std::string> start_scan(const std::shared_ptr<AppState>& state,
                                                                   const std::shared_ptr<EventRelay>& events,
                                                                   const ScanRunner& runner,
                                                                   const ThreadStarter& start_thread,
                                                                   ScanThreads& threads);
void cancel_scan(AppState& state);
// The latest results, largest items first.
domain::ScanResults get_scan_results(AppState& state);

// Whether the item's folder is still the directory the scan saw.
bool scan_item_still_present(const domain::ScanItem& item);
// Drops vanished items from the results of scan `expected_scan_id`, if
// that is still the latest scan, and recomputes the summary.
void prune_missing_scan_items(AppState& state, std::uint64_t expected_scan_id);

// Largest first; a stable sort of the map's order.
std::vector<domain::ScanItem> items_largest_first(const domain::ItemMap& items);

}  // namespace quillbay::app
