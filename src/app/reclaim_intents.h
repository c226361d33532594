// Moves announced in the data file before they happen (see
// domain::ReclaimIntent), so that a process killed between a move and its
// record leaves nothing in the Trash unaccounted: the next start settles
// what it left.
#pragma once

#include <cstdint>
#include <vector>

#include "app/app_state.h"
#include "platform/services.h"

namespace quillbay::app {

// Saves this process's intents to move `items` in the reclaim at
// `timestamp_ms`, before any moves, and returns them. A failed save refuses
// nothing: the reclaim goes on, and the failure to save its records is
// reported as it always is.
std::vector<domain::ReclaimIntent> announce_moves(AppState& state, const std::vector<domain::ScanItem>& items,
                                                  std::uint64_t timestamp_ms);

// The change that appends the records not in the history yet and drops the
// intents `settled` (their moves are recorded, or known not to have
// happened). Applying it twice gives what applying it once does.
DataChange record_and_settle(std::vector<domain::ReclaimRecord> records, std::vector<domain::ReclaimIntent> settled);

// Settles the intents of processes no longer running (and those bearing
// this process's id, left by an earlier process that had it): a folder one
// of the user's Trash folders holds becomes a history record that can put
// it back; any other intent is dropped. Changes the data in memory at once
// (see AppState::keep_change) and returns whether it changed anything; the
// caller saves it, off the thread that serves the window.
bool settle_leftover_intents(AppState& state, platform::Trash& trash);

}  // namespace quillbay::app
