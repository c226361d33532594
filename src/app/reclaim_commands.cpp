#include "app/reclaim_commands.h"

#include <algorithm>
#include <future>
#include <variant>

#include "app/scan_commands.h"
#include "domain/file_system.h"
#include "reclaim/hold.h"

namespace quillbay::app {
namespace {

using reclaim::HoldReclaiming;
using reclaim::ReclaimOutcome;

// What the worker task hands back: its outcome, or the fact that the run
// ended with a fault.
struct RunFault {};
using TaskResult = std::variant<ReclaimOutcome, RunFault>;

std::vector<std::string> without_duplicates(const std::vector<std::string>& ids) {
  std::vector<std::string> unique;
  for (const std::string& id : ids) {
    if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
  }
  return unique;
}

bool any_success(const ReclaimOutcome& outcome) {
  return std::any_of(outcome.records.begin(), outcome.records.end(),
                     [](const domain::ReclaimRecord& record) { return record.success; });
}

}  // namespace

std::expected<ReclaimOutcome, std::string> reclaim_items(AppState& state, const std::vector<std::string>& item_ids,
                                                         platform::Trash& trash, const reclaim::ReclaimHooks& hooks) {
  if (item_ids.empty()) return std::unexpected("Nothing selected.");
  if (item_ids.size() > kMaxReclaimItems) return std::unexpected("Too many items in one operation.");

  std::optional<HoldReclaiming> hold;
  std::vector<domain::ScanItem> items;
  std::uint64_t scan_id = 0;
  std::string home;
  {
    std::lock_guard lock(state.scan_mutex);
    if (state.scan.status == domain::ScanStatus::Running) {
      return std::unexpected("Wait for the current scan to finish first.");
    }
    auto acquired = HoldReclaiming::acquire(state.reclaim_in_progress, state.reclaim_holders);
    if (!acquired) return std::unexpected("A reclaim is already in progress.");
    hold.emplace(std::move(*acquired));
    for (const std::string& id : without_duplicates(item_ids)) {
      const auto found = state.scan.items.find(id);
      if (found == state.scan.items.end()) {
        return std::unexpected(
            "Some selected items are no longer part of the latest scan. Please rescan and try again.");
      }
      items.push_back(found->second);
    }
    home = state.home;
    scan_id = state.scan.scan_id;
  }

  reclaim::ProgressSlot progress;
  const auto current_scan_roots = [&state] {
    std::lock_guard lock(state.data_mutex);
    return state.data.scan_roots;
  };
  // The worker's own hold keeps the flag raised for its whole run, even if
  // this command stopped waiting.
  auto worker = [&, flag = state.reclaim_in_progress, holders = state.reclaim_holders]() -> TaskResult {
    const HoldReclaiming worker_hold = HoldReclaiming::join(flag, holders);
    try {
      return reclaim::reclaim_items_with_progress(
          reclaim::ReclaimRun{std::move(items), home, current_scan_roots, trash, progress, hooks});
    } catch (...) {
      return RunFault{};
    }
  };

  std::expected<ReclaimOutcome, std::string> result;
  std::optional<std::string> task_failure;
  TaskResult task_result = RunFault{};
  try {
    task_result = std::async(std::launch::async, std::move(worker)).get();
  } catch (const std::exception& e) {
    task_failure = e.what();
  }

  if (const auto* outcome = std::get_if<ReclaimOutcome>(&task_result); outcome && !task_failure) {
    commit_reclaim_outcome(state, scan_id, *outcome);
    return *outcome;
  }
  const ReclaimOutcome partial = progress.snapshot();
  prune_missing_scan_items(state, scan_id);
  if (any_success(partial)) {
    commit_reclaim_outcome(state, scan_id, partial);
    return partial;
  }
  if (task_failure) return std::unexpected("Reclaim task failed: " + *task_failure);
  return std::unexpected("Reclaim stopped unexpectedly. Rescan to refresh the list.");
}

void commit_reclaim_outcome(AppState& state, std::uint64_t scan_id, const ReclaimOutcome& outcome) {
  {
    std::lock_guard lock(state.scan_mutex);
    ScanState& scan = state.scan;
    if (scan.scan_id == scan_id) {
      for (const domain::ReclaimRecord& record : outcome.records) {
        if (record.success) scan.items.erase(record.item_id);
      }
      if (scan.summary) scan.summary = domain::recompute_summary_from_items(scan.items, *scan.summary);
    }
  }
  bool saved = false;
  {
    std::lock_guard lock(state.data_mutex);
    auto& history = state.data.reclaim_history;
    history.insert(history.end(), outcome.records.begin(), outcome.records.end());
    saved = save_data(state).has_value();
  }
  if (!saved) {
    std::lock_guard lock(state.data_mutex);
    (void)save_data(state);  // one more try; the outcome stands either way
  }
}

std::expected<domain::Json, std::string> get_reclaim_history(AppState& state) {
  std::vector<domain::ReclaimRecord> history;
  {
    std::lock_guard lock(state.data_mutex);
    history = state.data.reclaim_history;
  }
  domain::Json json = domain::Json::array();
  for (auto record = history.rbegin(); record != history.rend(); ++record) {
    auto written = domain::to_json(*record);
    if (!written) return std::unexpected(written.error());
    json.push_back(std::move(*written));
  }
  return json;
}

std::expected<void, std::string> reveal_item(AppState& state, platform::Reveal& reveal, const std::string& item_id) {
  std::string path;
  {
    std::lock_guard lock(state.scan_mutex);
    const auto found = state.scan.items.find(item_id);
    if (found == state.scan.items.end()) return std::unexpected("Item not found in the latest scan.");
    path = found->second.path;
  }
  const auto canonical = domain::canonicalize(path);
  if (!canonical) return std::unexpected(canonical.error());
  return reveal.reveal(*canonical);
}

}  // namespace quillbay::app
