/*
 * Starts, cancels and reads scans kept in the shared AppState, and owns the threads that run them.
 * start_scan reserves the scan slot under the scan-then-data lock, refusing while a reclaim or
 * another scan is in progress, then hands a ScanJob to ScanThreads, which runs it through
 * run_scan_thread and reaps finished threads at each later start. The cancel flag is one atomic
 * shared by ScanState and the ScanJob, so cancel_scan reaches the running scan without touching
 * its thread. Readers copy the items out sorted by size, and pruning rechecks each item's folder
 * against the file system.
 */
#include "app/scan_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "app/scan_completion.h"
#include "posix/file_system.h"

namespace quillbay::app {

ScanRunner default_scan_runner() {
  return [](const ScanJob& job, domain::EventSink& events) {
    // start_scan always sets scan.cancel before building the job, so jobs it makes carry a
    // non-null flag to dereference here.
    return scan::run_scan(scan::ScanInputs{job.scan_id, job.scan_roots, job.home, *job.cancel, events,
                                           job.tool_environment, job.disabled_kind_groups});
  };
}

ThreadStarter default_thread_starter() {
  return [](std::function<void()> work) { return std::jthread(std::move(work)); };
}

void ScanThreads::start(const ThreadStarter& start_thread, std::function<void()> work) {
  // Threads that ended are only about to return: joining them is quick.
  std::erase_if(threads_, [](Owned& owned) {
    // The acquire load pairs with the release store after work(), so everything the thread wrote
    // is visible before it is joined and dropped.
    if (!owned.ended->load(std::memory_order_acquire)) return false;
    if (owned.thread.joinable()) owned.thread.join();
    return true;
  });
  // The flag is shared with the thread's lambda, so it stays alive for whichever of the thread and
  // the Owned entry lasts longer.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread = start_thread([work = std::move(work), ended] {
    work();
    ended->store(true, std::memory_order_release);
  });
  // If start_thread throws, nothing is pushed and the exception goes on to start_scan.
  threads_.push_back({std::move(thread), std::move(ended)});
}

void ScanThreads::join_all() {
  for (Owned& owned : threads_) {
    if (owned.thread.joinable()) owned.thread.join();
  }
  threads_.clear();
}

std::expected<std::uint64_t, std::string> start_scan(const std::shared_ptr<AppState>& state,
                                                     const std::shared_ptr<EventRelay>& events,
                                                     const ScanRunner& runner, const ThreadStarter& start_thread,
                                                     ScanThreads& threads) {
  // Holds the whole state replaced below, so a failed thread start can put back the old status,
  // id, items and summary.
  ScanState previous;
  auto job = state->with_scan_then_data(
      [&state, &previous](ScanState& scan, StoredData& stored) -> std::expected<ScanJob, std::string> {
        if (state->reclaim_activity()->in_progress()) {
          return std::unexpected("Wait for the current reclaim to finish first.");
        }
        if (scan.status == domain::ScanStatus::Running) {
          return std::unexpected("A scan is already running.");
        }
        previous = std::exchange(scan, ScanState{});
        // Ids count up from the replaced state: a fresh state has id 0, so the first scan gets 1.
        scan.scan_id = previous.scan_id + 1;
        scan.status = domain::ScanStatus::Running;
        // A new flag for each scan, so a cancel sent to an earlier scan never reaches this one.
        scan.cancel = std::make_shared<std::atomic<bool>>(false);
        return ScanJob{scan.scan_id, stored.data.scan_roots,    state->home(),
                       scan.cancel,  state->tool_environment(), stored.data.preferences.disabled_kind_groups};
      });
  if (!job) return std::unexpected(job.error());
  try {
    // The lambda copies the shared pointers and the job, keeping the state and the relay alive for
    // as long as the thread runs.
    threads.start(start_thread, [state, events, runner, job = *job] { run_scan_thread(*state, *events, runner, job); });
  } catch (...) {
    // No scan runs: a state left "running" would refuse every scan and
    // reclaim for the life of the process.
    state->with_scan([&previous](ScanState& scan) { scan = std::move(previous); });
    throw;
  }
  return job->scan_id;
}

void cancel_scan(AppState& state) {
  state.with_scan([](ScanState& scan) {
    // Before any scan the flag is null and this does nothing; completion resets the flag, so a
    // late cancel is ignored.
    if (scan.cancel) scan.cancel->store(true, std::memory_order_relaxed);
  });
}

std::vector<domain::ScanItem> items_largest_first(const domain::ItemMap& items) {
  std::vector<domain::ScanItem> sorted;
  sorted.reserve(items.size());
  for (const auto& [id, item] : items) sorted.push_back(item);
  // stable_sort keeps the map's order among equal sizes, so ties come out in a repeatable order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.size_bytes > b.size_bytes; });
  return sorted;
}

domain::ScanResults get_scan_results(AppState& state) {
  return state.with_scan([](const ScanState& scan) {
    return domain::ScanResults{scan.status, scan.scan_id, items_largest_first(scan.items), scan.summary};
  });
}

bool scan_item_still_present(const domain::ScanItem& item) {
  // An item of several folders is there while one of them is.
  if (!item.parts.empty()) return std::ranges::any_of(item.parts, scan_item_still_present);
  const auto found = posix::dir_identity(item.path);
  if (!found) return false;
  const auto recorded = domain::recorded_identity(item);
  // Without a recorded identity, any directory at the path counts as present; with one, a folder
  // replaced under the same path counts as gone.
  return !recorded || domain::is_same_folder(*recorded, *found);
}

void prune_missing_scan_items(AppState& state, std::uint64_t expected_scan_id) {
  state.with_scan([expected_scan_id](ScanState& scan) {
    // The results of a newer scan are left untouched.
    if (scan.scan_id != expected_scan_id) return;
    scan.drop_items_if([](const domain::ScanItem& item) { return !scan_item_still_present(item); });
  });
}

}  // namespace quillbay::app
