// Putting reclaimed items back from the Trash, and telling every front end
// which records still can be put back or deleted for good, and why not.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "domain/records.h"
#include "platform/services.h"
#include "reclaim/restore.h"

namespace quillbay::app {

// The outcome of putting back one history record.
struct RestoreResult {
  reclaim::RecordKey key;
  std::optional<std::string> path;  // the record's path, when the key named one
  std::optional<std::string> error;
};

// The record with this key in `history`; a successful one if a key were
// ever shared; nothing when none has it.
domain::ReclaimRecord* find_record(std::vector<domain::ReclaimRecord>& history, const reclaim::RecordKey& key);

// A copy of the record with this key, taken under the data lock.
[[nodiscard]] std::optional<domain::ReclaimRecord> copy_record(AppState& state, const reclaim::RecordKey& key);

// Changes the record with this key and saves it as a change already done on
// the disk: the save is retried, and the change stands in memory whatever
// the save does.
void change_record(AppState& state, const reclaim::RecordKey& key,
                   const std::function<void(domain::ReclaimRecord&)>& change);

// The keys of a request: a list of {"itemId": text, "timestampMs": unsigned}
// with repeats dropped, or the refusal naming the expected form; a list
// longer than one operation may hold is refused before it is read.
[[nodiscard]] std::expected<std::vector<reclaim::RecordKey>, std::string> read_record_keys(const domain::Json& list,
                                                                                           std::string_view command);

// Takes the reclaim hold (refused during a scan or a reclaim, as
// reclaim_items is), then puts back each record in turn. A record put back
// gets `restoredAtMs` and the data file is saved at once, so what moved is
// recorded even if a later record faults. Runs on the calling thread: call
// it from the worker pool.
[[nodiscard]] std::expected<std::vector<RestoreResult>, std::string> restore_items(
    AppState& state, const std::vector<reclaim::RecordKey>& keys, platform::Trash& trash);

// {"records": [{"itemId", "timestampMs", "path"?, "success", "error"?}], "restoredCount", "failedCount"}.
domain::Json to_json(const std::vector<RestoreResult>& results);

// What can be done with each history record that moved a folder to the
// Trash (see reclaim::moved_to_trash), newest first: {"itemId",
// "timestampMs", "inTrash", "putBackRefusal"?, "canDeleteForGood",
// "deleteForGoodRefusal"?}. "inTrash" tells whether it can be put back now
// (reclaim::restorable_original), "canDeleteForGood" whether its Trash entry
// can be deleted for good (reclaim::deletable_original); each refusal is the
// user's reason, given when the answer is no. One look at each Trash entry
// and its record.
[[nodiscard]] domain::Json get_trash_presence(AppState& state, platform::Trash& trash);

}  // namespace quillbay::app
