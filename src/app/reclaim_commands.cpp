#include "app/reclaim_commands.h"

#include <algorithm>
#include <future>
#include <set>
#include <variant>

#include "app/reclaim_intents.h"
#include "app/scan_commands.h"
#include "posix/clock.h"
#include "posix/file_system.h"
#include "reclaim/hold.h"
#include "reclaim/intents.h"

namespace quillbay::app {
namespace {

using reclaim::HoldReclaiming;
using reclaim::ReclaimOutcome;

std::vector<std::string> without_duplicates(const std::vector<std::string>& ids) {
  std::vector<std::string> unique;
  for (const std::string& id : ids) {
    if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
  }
  return unique;
}

// Takes the parts `moved` names out of a gathering item, its size and time
// following what is left. Whether any part is left.
bool keep_unmoved_parts(domain::ScanItem& item, const std::set<std::string>& moved) {
  std::erase_if(item.parts, [&moved](const domain::ScanItem& part) { return moved.contains(part.id); });
  item.size_bytes = 0;
  item.last_modified_ms.reset();
  for (const domain::ScanItem& part : item.parts) {
    item.size_bytes += part.size_bytes;
    if (part.last_modified_ms)
      item.last_modified_ms = std::max(item.last_modified_ms.value_or(0), *part.last_modified_ms);
  }
  return !item.parts.empty();
}

bool any_success(const ReclaimOutcome& outcome) {
  return std::any_of(outcome.records.begin(), outcome.records.end(),
                     [](const domain::ReclaimRecord& record) { return record.success; });
}

}  // namespace

std::expected<HoldReclaiming, std::string> acquire_reclaim_hold(const ScanState& scan, AppState& state) {
  if (scan.status == domain::ScanStatus::Running) return std::unexpected("Wait for the current scan to finish first.");
  auto hold = HoldReclaiming::acquire(state.reclaim_activity());
  if (!hold) return std::unexpected("A reclaim is already in progress.");
  return std::move(*hold);
}

namespace {

// An accepted request: the reclaim's hold, the items as the latest scan
// knows them, and that scan's id.
struct AcceptedRequest {
  HoldReclaiming hold;
  std::vector<domain::ScanItem> items;
  std::uint64_t scan_id = 0;
};

// A later part of a reclaim keeps its time only when the time has passed
// and no item is recorded twice under it: a record's item and time name it.
std::expected<void, std::string> check_operation_time(AppState& state, const std::vector<std::string>& item_ids,
                                                      std::uint64_t operation_ms) {
  if (operation_ms > posix::now_ms()) return std::unexpected("The reclaim's time lies in the future.");
  const std::set<std::string> ids(item_ids.begin(), item_ids.end());
  const bool recorded = state.with_data([&](const StoredData& stored) {
    return std::ranges::any_of(stored.data.reclaim_history, [&](const domain::ReclaimRecord& record) {
      return record.timestamp_ms == operation_ms && ids.contains(record.item_id);
    });
  });
  if (recorded) return std::unexpected("Some selected items were already reclaimed at that time.");
  return {};
}

// Refuses the whole request unless no scan runs, no other reclaim holds
// the activity and every item belongs to the latest scan.
std::expected<AcceptedRequest, std::string> accept_request(AppState& state, const std::vector<std::string>& item_ids) {
  if (item_ids.empty()) return std::unexpected("Nothing selected.");
  if (item_ids.size() > kMaxReclaimItems) return std::unexpected("Too many items in one operation.");
  return state.with_scan([&](const ScanState& scan) -> std::expected<AcceptedRequest, std::string> {
    auto hold = acquire_reclaim_hold(scan, state);
    if (!hold) return std::unexpected(hold.error());
    AcceptedRequest request{std::move(*hold), {}, scan.scan_id};
    for (const std::string& id : without_duplicates(item_ids)) {
      const auto found = scan.items.find(id);
      if (found == scan.items.end()) {
        return std::unexpected(
            "Some selected items are no longer part of the latest scan. Please rescan and try again.");
      }
      // A gathering item is moved as the folders it stands for.
      const domain::ScanItem& item = found->second;
      if (item.parts.empty()) {
        request.items.push_back(item);
      } else {
        request.items.insert(request.items.end(), item.parts.begin(), item.parts.end());
      }
    }
    return request;
  });
}

// How the worker's run ended: its outcome, a fault of the run, or a worker
// that could not run at all (with the reason).
struct RunFault {};
struct WorkerFailure {
  std::string reason;
};
using RunResult = std::variant<ReclaimOutcome, RunFault, WorkerFailure>;

// Runs the reclaim on a thread of its own and waits for it, so a fault of
// the run ends the run, not the command.
RunResult run_worker(AppState& state, std::vector<domain::ScanItem> items, platform::Trash& trash,
                     reclaim::ProgressSlot& progress, const reclaim::ReclaimHooks& hooks, std::uint64_t operation_ms) {
  const auto current_scan_roots = [&state] {
    return state.with_data([](const StoredData& stored) { return stored.data.scan_roots; });
  };
  auto worker = [&, items = std::move(items)]() mutable -> RunResult {
    try {
      return reclaim::reclaim_items_with_progress(reclaim::ReclaimRun{std::move(items), state.home(),
                                                                      current_scan_roots, trash, progress, hooks,
                                                                      state.tool_environment(), operation_ms});
    } catch (...) {
      return RunFault{};
    }
  };
  try {
    return std::async(std::launch::async, std::move(worker)).get();
  } catch (const std::exception& e) {
    return WorkerFailure{e.what()};
  } catch (...) {
    return WorkerFailure{"an unknown fault"};
  }
}

// Commits the outcome and settles the run's intents, telling in the outcome
// when its records could not be saved.
void commit(AppState& state, std::uint64_t scan_id, ReclaimOutcome& outcome,
            const std::vector<domain::ReclaimIntent>& intents) {
  if (auto saved = commit_reclaim_outcome(state, scan_id, outcome, intents); !saved) {
    outcome.history_not_saved = saved.error();
  }
}

// Adds to a faulted run's outcome the moves it made without reporting them:
// the items without a record whose folder a Trash holds by their intent.
void add_unreported_moves(ReclaimOutcome& outcome, const std::vector<domain::ReclaimIntent>& intents,
                          platform::Trash& trash) {
  std::set<std::string> reported;
  for (const domain::ReclaimRecord& record : outcome.records) reported.insert(record.item_id);
  for (const domain::ReclaimIntent& intent : intents) {
    if (reported.contains(intent.record.item_id)) continue;
    if (auto record = reclaim::settle_intent(intent, trash)) {
      outcome.reclaimed_bytes += record->size_bytes;
      outcome.records.push_back(std::move(*record));
    }
  }
}

// Commits a finished run. After a fault, commits what the progress slot
// shows was done and the moves the intents find, if anything was moved, and
// otherwise answers the error.
std::expected<ReclaimOutcome, std::string> settle(AppState& state, std::uint64_t scan_id, const RunResult& run,
                                                  const reclaim::ProgressSlot& progress,
                                                  const std::vector<domain::ReclaimIntent>& intents,
                                                  platform::Trash& trash) {
  if (const auto* finished = std::get_if<ReclaimOutcome>(&run)) {
    ReclaimOutcome outcome = *finished;
    commit(state, scan_id, outcome, intents);
    // An item that failed because it is gone leaves the list, so a retry does
    // not fail on it again.
    if (outcome.failed_count > 0) prune_missing_scan_items(state, scan_id);
    return outcome;
  }
  ReclaimOutcome partial = progress.snapshot();
  add_unreported_moves(partial, intents, trash);
  prune_missing_scan_items(state, scan_id);
  if (any_success(partial)) {
    commit(state, scan_id, partial, intents);
    return partial;
  }
  (void)append_history(state, {}, intents);
  if (const auto* failure = std::get_if<WorkerFailure>(&run)) {
    return std::unexpected("Reclaim task failed: " + failure->reason);
  }
  return std::unexpected("Reclaim stopped unexpectedly. Rescan to refresh the list.");
}

}  // namespace

std::expected<ReclaimOutcome, std::string> reclaim_items(AppState& state, const std::vector<std::string>& item_ids,
                                                         platform::Trash& trash, const reclaim::ReclaimHooks& hooks,
                                                         std::optional<std::uint64_t> operation_ms) {
  if (operation_ms) {
    if (auto usable = check_operation_time(state, item_ids, *operation_ms); !usable) {
      return std::unexpected(usable.error());
    }
  }
  // The request's hold lasts until the outcome is settled, so no scan
  // starts before the results reflect what was moved.
  auto request = accept_request(state, item_ids);
  if (!request) return std::unexpected(request.error());
  const std::uint64_t timestamp = operation_ms.value_or(posix::now_ms());
  const std::vector<domain::ReclaimIntent> intents = announce_moves(state, request->items, timestamp);
  reclaim::ProgressSlot progress;
  const RunResult run = run_worker(state, std::move(request->items), trash, progress, hooks, timestamp);
  return settle(state, request->scan_id, run, progress, intents, trash);
}

std::expected<void, std::string> commit_reclaim_outcome(AppState& state, std::uint64_t scan_id,
                                                        const ReclaimOutcome& outcome,
                                                        const std::vector<domain::ReclaimIntent>& settled) {
  std::set<std::string> moved;
  for (const domain::ReclaimRecord& record : outcome.records) {
    if (record.success) moved.insert(record.item_id);
  }
  state.with_scan([&](ScanState& scan) {
    if (scan.scan_id != scan_id) return;
    std::set<std::string> emptied;
    for (auto& [id, item] : scan.items) {
      if (!item.parts.empty() && !keep_unmoved_parts(item, moved)) emptied.insert(id);
    }
    scan.drop_items_if(
        [&](const domain::ScanItem& item) { return moved.contains(item.id) || emptied.contains(item.id); });
  });
  return append_history(state, outcome.records, settled);
}

std::expected<void, std::string> append_history(AppState& state, const std::vector<domain::ReclaimRecord>& records,
                                                const std::vector<domain::ReclaimIntent>& settled) {
  // Appends only the records not there yet, so applying it again (as a
  // change kept unsaved is) adds nothing twice.
  return state.save_done_change(record_and_settle(records, settled));
}

std::expected<domain::Json, std::string> get_reclaim_history(AppState& state) {
  const std::vector<domain::ReclaimRecord> history =
      state.with_data([](const StoredData& stored) { return stored.data.reclaim_history; });
  domain::Json json = domain::Json::array();
  for (auto record = history.rbegin(); record != history.rend(); ++record) {
    auto written = domain::to_json(*record);
    if (!written) return std::unexpected(written.error());
    json.push_back(std::move(*written));
  }
  return json;
}

std::expected<void, std::string> reveal_item(AppState& state, platform::Reveal& reveal, const std::string& item_id) {
  const auto path = state.with_scan([&item_id](const ScanState& scan) -> std::optional<std::string> {
    const auto found = scan.items.find(item_id);
    if (found == scan.items.end()) return std::nullopt;
    return found->second.path;
  });
  if (!path) return std::unexpected("Item not found in the latest scan.");
  const auto canonical = posix::canonicalize(*path);
  if (!canonical) return std::unexpected(canonical.error());
  return reveal.reveal(*canonical);
}

}  // namespace quillbay::app
