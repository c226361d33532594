// Reclaiming selected items, the reclaim history, and revealing an item.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/services.h"
#include "reclaim/execute.h"
#include "reclaim/hold.h"
#include "reclaim/outcome.h"

namespace quillbay::app {

inline constexpr std::size_t kMaxReclaimItems = 200;

// The hold of a reclaim or a restore, refused while a scan runs or another
// hold exists. Call it inside with_scan, which gives `scan`.
[[nodiscard]] std::expected<reclaim::HoldReclaiming, std::string> acquire_reclaim_hold(const ScanState& scan,
                                                                                       AppState& state);

// Checks the request, takes the reclaim hold, announces the moves (see
// announce_moves), runs the worker on a thread of its own and commits what
// it did, holding the hold throughout. After a fault of the run, the moves
// it made but had not reported yet are found by their intents. Blocks until
// the worker is done: call it from the worker pool, never from the thread
// that serves commands. `operation_ms` makes this request a part of an
// earlier reclaim (a clean of more than kMaxReclaimItems items), whose
// records all carry that time; it may not lie in the future nor name an item
// that reclaim already recorded.
[[nodiscard]] std::expected<reclaim::ReclaimOutcome, std::string> reclaim_items(
    AppState& state, const std::vector<std::string>& item_ids, platform::Trash& trash,
    const reclaim::ReclaimHooks& hooks = {}, std::optional<std::uint64_t> operation_ms = std::nullopt);

// Drops the moved items from the results of scan `scan_id` (if still the
// latest), appends every record to the history, drops the intents `settled`
// and saves (see AppState::save_done_change: the records stay in memory and
// are saved later when every try fails). Returns the save's message on
// failure.
[[nodiscard]] std::expected<void, std::string> commit_reclaim_outcome(
    AppState& state, std::uint64_t scan_id, const reclaim::ReclaimOutcome& outcome,
    const std::vector<domain::ReclaimIntent>& settled = {});

// Appends the records not yet in the history, drops the intents `settled`
// and saves (see AppState::save_done_change). Returns the save's message on
// failure.
[[nodiscard]] std::expected<void, std::string> append_history(AppState& state,
                                                              const std::vector<domain::ReclaimRecord>& records,
                                                              const std::vector<domain::ReclaimIntent>& settled = {});

// The history, newest first.
[[nodiscard]] std::expected<domain::Json, std::string> get_reclaim_history(AppState& state);

// Shows an item of the latest scan in the file manager.
[[nodiscard]] std::expected<void, std::string> reveal_item(AppState& state, platform::Reveal& reveal,
                                                           const std::string& item_id);

}  // namespace quillbay::app
