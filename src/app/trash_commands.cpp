/*
 * Deletes for good the Trash entries of reclaim history records, either for the keys a caller
 * names or for records older than the age the preferences set, and turns the outcome into JSON.
 * Both ways take the reclaim hold through with_scan first; delete_held then reads the free space,
 * runs delete_one for each key, and reads the free space again. delete_one copies the record,
 * deletes its entry, and on success marks the record with the time and the bytes freed.
 * deletable_records picks the keys from the history under the data lock.
 */
#include "app/trash_commands.h"

#include "app/reclaim_commands.h"
#include "app/restore_commands.h"
#include "posix/clock.h"
#include "posix/remove_tree.h"
#include "reclaim/delete_from_trash.h"

namespace quillbay::app {
namespace {

using domain::ReclaimRecord;
using reclaim::RecordKey;

// 24 × 60 × 60 × 1000 = 86,400,000 milliseconds; 30 days gives 2,592,000,000.
constexpr std::uint64_t kDayMs = 24ull * 60 * 60 * 1000;

// Each failure carries its own message: an unknown key gives no path and 0 bytes, a failed delete
// keeps the record's path, and only a success changes the record.
DeleteResult delete_one(AppState& state, const RecordKey& key, platform::Trash& trash) {
  const std::optional<ReclaimRecord> record = copy_record(state, key);
  if (!record) return {key, std::nullopt, 0, "It is not in the history."};
  auto deleted = reclaim::delete_record(*record, trash);
  if (!deleted) return {key, record->path, 0, deleted.error()};
  // The time is read after the delete succeeds, so it marks when the entry was gone.
  const std::uint64_t deleted_at = posix::now_ms();
  change_record(state, key, [deleted_at, freed = *deleted](ReclaimRecord& changed) {
    changed.deleted_at_ms = deleted_at;
    changed.freed_bytes = freed;
  });
  return {key, record->path, *deleted, std::nullopt};
}

// The error text of available_bytes is dropped here; the outcome simply leaves the free space out.
std::optional<std::uint64_t> free_bytes(const AppState& state) {
  const auto available = posix::available_bytes(state.home());
  return available ? std::optional(*available) : std::nullopt;
}

// Deletes under a hold already taken.
DeleteOutcome delete_held(AppState& state, const std::vector<RecordKey>& keys, platform::Trash& trash) {
  DeleteOutcome outcome;
  outcome.free_bytes_before = free_bytes(state);
  // Results follow the order of the keys, and a key that fails does not stop the ones after it.
  for (const RecordKey& key : keys) outcome.results.push_back(delete_one(state, key, trash));
  outcome.free_bytes_after = free_bytes(state);
  return outcome;
}

}  // namespace

std::expected<DeleteOutcome, std::string> delete_from_trash(AppState& state, const std::vector<RecordKey>& keys,
                                                            platform::Trash& trash) {
  // An empty selection is refused before the hold, so nothing is held for it.
  if (keys.empty()) return std::unexpected("Nothing selected.");
  // The hold is asked for under the scan lock and refused during a scan or a reclaim; it is kept
  // in a local for the whole of delete_held.
  const auto hold = state.with_scan([&state](const ScanState& scan) { return acquire_reclaim_hold(scan, state); });
  if (!hold) return std::unexpected(hold.error());
  return delete_held(state, keys, trash);
}

domain::Json to_json(const DeleteOutcome& outcome) {
  domain::Json records = domain::Json::array();
  std::uint64_t deleted = 0;
  std::uint64_t freed = 0;
  // Only successes count toward deletedCount and freedBytes; three results with one error give
  // deletedCount 2 and failedCount 1.
  for (const DeleteResult& result : outcome.results) {
    domain::Json json = domain::Json::object();
    json["itemId"] = result.key.item_id;
    json["timestampMs"] = result.key.timestamp_ms;
    // Paths of history records came from JSON, so they are valid UTF-8.
    if (result.path) json["path"] = *result.path;
    json["success"] = !result.error;
    if (result.error) {
      json["error"] = *result.error;
    } else {
      json["freedBytes"] = result.freed_bytes;
      ++deleted;
      freed += result.freed_bytes;
    }
    records.push_back(std::move(json));
  }
  domain::Json json = domain::Json::object();
  json["records"] = std::move(records);
  json["deletedCount"] = deleted;
  json["failedCount"] = outcome.results.size() - deleted;
  json["freedBytes"] = freed;
  if (outcome.free_bytes_before) json["freeBytesBefore"] = *outcome.free_bytes_before;
  if (outcome.free_bytes_after) json["freeBytesAfter"] = *outcome.free_bytes_after;
  return json;
}

std::vector<RecordKey> deletable_records(AppState& state, std::uint64_t moved_by_ms) {
  return state.with_data([moved_by_ms](const StoredData& stored) {
    std::vector<RecordKey> keys;
    const auto& history = stored.data.reclaim_history;
    // A record is taken only when may_delete allows it and it moved at or before moved_by_ms;
    // walking from the back sets the order of the keys.
    for (auto record = history.rbegin(); record != history.rend(); ++record) {
      if (reclaim::may_delete(*record) && record->timestamp_ms <= moved_by_ms) keys.push_back(reclaim::key_of(*record));
    }
    return keys;
  });
}

std::optional<DeleteOutcome> delete_expired(AppState& state, platform::Trash& trash, std::uint64_t now_ms) {
  const auto days =
      state.with_data([](const StoredData& stored) { return stored.data.preferences.delete_trashed_after_days; });
  if (!days) return std::nullopt;
  // With 7 days, age is 604,800,000; a now_ms below that returns nothing, which keeps now_ms - age
  // from wrapping below zero.
  const std::uint64_t age = *days * kDayMs;
  if (now_ms < age) return std::nullopt;
  // The hold is taken only when there is something to delete, so that a
  // scan started at the same time is refused only then.
  if (deletable_records(state, now_ms - age).empty()) return std::nullopt;
  const auto hold = state.with_scan([&state](const ScanState& scan) { return acquire_reclaim_hold(scan, state); });
  // A refused hold gives nothing rather than an error, unlike delete_from_trash.
  if (!hold) return std::nullopt;
  // The keys are read again under the hold, since the history may have changed between the first
  // look and taking the hold.
  const std::vector<RecordKey> keys = deletable_records(state, now_ms - age);
  if (keys.empty()) return std::nullopt;
  return delete_held(state, keys, trash);
}

std::expected<domain::Json, std::string> get_free_space(AppState& state) {
  const auto available = posix::available_bytes(state.home());
  // The system's error text is passed on after a prefix.
  if (!available) return std::unexpected("Could not read the free space: " + available.error());
  return domain::Json{{"freeBytes", *available}};
}

}  // namespace quillbay::app
