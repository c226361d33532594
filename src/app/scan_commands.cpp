#include "app/scan_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "app/scan_completion.h"
#include "domain/file_system.h"

namespace quillbay::app {

ScanRunner default_scan_runner() {
  return [](const ScanJob& job, domain::EventSink& events) {
    return scan::run_scan(scan::ScanInputs{job.scan_id, job.scan_roots, job.home, *job.cancel, events});
  };
}

std::expected<std::uint64_t, std::string> start_scan(const std::shared_ptr<AppState>& state,
                                                     const std::shared_ptr<EventRelay>& events,
                                                     const ScanRunner& runner) {
  ScanJob job;
  {
    std::lock_guard scan_lock(state->scan_mutex);
    ScanState& scan = state->scan;
    if (state->reclaim_in_progress->load(std::memory_order_acquire)) {
      return std::unexpected("Wait for the current reclaim to finish first.");
    }
    if (scan.status == domain::ScanStatus::Running) {
      return std::unexpected("A scan is already running.");
    }
    ++scan.scan_id;
    scan.status = domain::ScanStatus::Running;
    scan.items.clear();
    scan.summary.reset();
    scan.cancel = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard data_lock(state->data_mutex);
      job.scan_roots = state->data.scan_roots;
    }
    job.scan_id = scan.scan_id;
    job.home = state->home;
    job.cancel = scan.cancel;
  }
  // Nothing joins the scan thread: it owns shared references to all it uses.
  std::thread([state, events, runner, job] { run_scan_thread(*state, *events, runner, job); }).detach();
  return job.scan_id;
}

void cancel_scan(AppState& state) {
  std::lock_guard lock(state.scan_mutex);
  if (state.scan.cancel) state.scan.cancel->store(true, std::memory_order_relaxed);
}

std::vector<domain::ScanItem> items_largest_first(const domain::ItemMap& items) {
  std::vector<domain::ScanItem> sorted;
  sorted.reserve(items.size());
  for (const auto& [id, item] : items) sorted.push_back(item);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.size_bytes > b.size_bytes; });
  return sorted;
}

domain::ScanResults get_scan_results(AppState& state) {
  std::lock_guard lock(state.scan_mutex);
  return {state.scan.status, state.scan.scan_id, items_largest_first(state.scan.items), state.scan.summary};
}

bool scan_item_still_present(const domain::ScanItem& item) {
  struct stat st {};
  if (::lstat(item.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (!item.path_dev || !item.path_ino) return true;
  return domain::device_number(st) == *item.path_dev && static_cast<std::uint64_t>(st.st_ino) == *item.path_ino;
}

void prune_missing_scan_items(AppState& state, std::uint64_t expected_scan_id) {
  std::lock_guard lock(state.scan_mutex);
  ScanState& scan = state.scan;
  if (scan.scan_id != expected_scan_id) return;
  std::erase_if(scan.items, [](const auto& entry) { return !scan_item_still_present(entry.second); });
  if (scan.summary) scan.summary = domain::recompute_summary_from_items(scan.items, *scan.summary);
}

}  // namespace quillbay::app
