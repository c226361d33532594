/*
 * Puts history records back from the Trash and reports what each moved record still allows.
 * read_record_keys turns a request list into distinct (item id, timestamp) keys. restore_items
 * takes the reclaim hold, orders the keys latest moved first, and puts each back through
 * restore_one, which copies the record, restores it, then stamps restored_at_ms through
 * change_record. find_record is the lookup all of these share. get_trash_presence walks a copy of
 * the history newest first.
 */
#include "app/restore_commands.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "app/reclaim_commands.h"
#include "posix/clock.h"
#include "reclaim/delete_from_trash.h"

namespace quillbay::app {
namespace {

using domain::ReclaimRecord;
using reclaim::RecordKey;

constexpr const char* kTooMany = "Too many items in one operation.";

std::string keys_form(std::string_view command) {
  return "The command \"" + std::string(command) +
         "\" needs \"records\" as a list of objects with \"itemId\" (a text) and \"timestampMs\" (a whole number).";
}

}  // namespace

// A successful record is returned at once; otherwise the first record with the key is kept. For
// [failed A, failed B, successful C] the answer is C; for [failed A, failed B] it is A. The
// pointer points into `history` and is only good while that vector is unchanged.
ReclaimRecord* find_record(std::vector<ReclaimRecord>& history, const RecordKey& key) {
  ReclaimRecord* found = nullptr;
  for (ReclaimRecord& record : history) {
    if (reclaim::key_of(record) != key) continue;
    if (record.success) return &record;
    if (!found) found = &record;
  }
  return found;
}

// Copying lets the caller use the record after with_data returns, while restore_record works on
// the Trash.
std::optional<ReclaimRecord> copy_record(AppState& state, const RecordKey& key) {
  return state.with_data([&key](StoredData& stored) -> std::optional<ReclaimRecord> {
    const ReclaimRecord* record = find_record(stored.data.reclaim_history, key);
    return record ? std::optional(*record) : std::nullopt;
  });
}

// The lookup is done again inside the save, so the change lands on whichever record holds the key
// then; if none does, nothing changes.
void change_record(AppState& state, const RecordKey& key, const std::function<void(ReclaimRecord&)>& change) {
  (void)state.save_done_change([&key, &change](store::AppData& data) {
    if (ReclaimRecord* record = find_record(data.reclaim_history, key)) change(*record);
  });
}

namespace {

// A missing key gives no path. A failed restore gives the record's path and restore_record's
// error. restored_at_ms is set only after a successful restore, using a clock read taken after the
// move.
RestoreResult restore_one(AppState& state, const RecordKey& key, platform::Trash& trash) {
  const std::optional<ReclaimRecord> record = copy_record(state, key);
  if (!record) return {key, std::nullopt, "It is not in the history."};
  auto restored = reclaim::restore_record(*record, trash);
  if (!restored) return {key, record->path, restored.error()};
  const std::uint64_t restored_at = posix::now_ms();
  change_record(state, key, [restored_at](ReclaimRecord& changed) { changed.restored_at_ms = restored_at; });
  return {key, record->path, std::nullopt};
}

// The positions of `keys` in the order to put them back: the latest moved
// first, so that a folder two moves changed (two items of one project) gets
// its times back in the reverse of the order they were taken.
std::vector<std::size_t> latest_moved_first(AppState& state, const std::vector<RecordKey>& keys) {
  // -1 marks a key with no record, so it sorts after every found key and is tried last. A later
  // place in the history means a later move. For records at places 0, 2 and none, the order is the
  // second key, then the first, then the third.
  std::vector<std::ptrdiff_t> place(keys.size(), -1);
  state.with_data([&](StoredData& stored) {
    auto& history = stored.data.reclaim_history;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (const ReclaimRecord* record = find_record(history, keys[i])) place[i] = record - history.data();
    }
  });
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Only unfound keys can share a place, and stable_sort keeps them in request order.
  std::stable_sort(order.begin(), order.end(), [&place](std::size_t a, std::size_t b) { return place[a] > place[b]; });
  return order;
}

}  // namespace

std::expected<std::vector<RecordKey>, std::string> read_record_keys(const domain::Json& list,
                                                                    std::string_view command) {
  if (!list.is_array()) return std::unexpected(keys_form(command));
  // Counted before anything else, so a huge request costs no more than a
  // look at its length.
  if (list.size() > kMaxReclaimItems) return std::unexpected(kTooMany);
  std::vector<RecordKey> keys;
  std::set<std::pair<std::string, std::uint64_t>> seen;
  for (const domain::Json& element : list) {
    // One bad element refuses the whole list, not just that element.
    if (!element.is_object()) return std::unexpected(keys_form(command));
    const auto item_id = element.find("itemId");
    const auto timestamp = element.find("timestampMs");
    if (item_id == element.end() || !item_id->is_string() || timestamp == element.end() ||
        !timestamp->is_number_unsigned()) {
      return std::unexpected(keys_form(command));
    }
    RecordKey key{item_id->get<std::string>(), timestamp->get<std::uint64_t>()};
    // Only the first occurrence of a key is kept, so the keys stay in the order they first
    // appeared.
    if (seen.emplace(key.item_id, key.timestamp_ms).second) keys.push_back(std::move(key));
  }
  return keys;
}

std::expected<std::vector<RestoreResult>, std::string> restore_items(AppState& state,
                                                                     const std::vector<RecordKey>& keys,
                                                                     platform::Trash& trash) {
  // Both checks come before the hold is taken, so a bad request never waits on or blocks a scan or
  // reclaim.
  if (keys.empty()) return std::unexpected("Nothing selected.");
  if (keys.size() > kMaxReclaimItems) return std::unexpected(kTooMany);
  // The hold is taken inside with_scan and kept in `hold` while every record is put back.
  const auto hold = state.with_scan([&state](const ScanState& scan) { return acquire_reclaim_hold(scan, state); });
  if (!hold) return std::unexpected(hold.error());
  // Answered in the order asked.
  std::vector<std::optional<RestoreResult>> done(keys.size());
  // `done` is indexed by request position, while the loop fills it in move order.
  for (const std::size_t index : latest_moved_first(state, keys)) done[index] = restore_one(state, keys[index], trash);
  std::vector<RestoreResult> results;
  // Every slot is filled, because latest_moved_first lists each index exactly once.
  for (auto& result : done) results.push_back(std::move(*result));
  return results;
}

domain::Json to_json(const std::vector<RestoreResult>& results) {
  domain::Json records = domain::Json::array();
  std::uint64_t restored = 0;
  for (const RestoreResult& result : results) {
    domain::Json json = domain::Json::object();
    json["itemId"] = result.key.item_id;
    json["timestampMs"] = result.key.timestamp_ms;
    // Paths of history records came from JSON, so they are valid UTF-8.
    if (result.path) json["path"] = *result.path;
    json["success"] = !result.error;
    if (result.error) json["error"] = *result.error;
    // A result counts as restored exactly when it has no error, so failedCount is the rest of the
    // results.
    if (!result.error) ++restored;
    records.push_back(std::move(json));
  }
  domain::Json json = domain::Json::object();
  json["records"] = std::move(records);
  json["restoredCount"] = restored;
  json["failedCount"] = results.size() - restored;
  return json;
}

domain::Json get_trash_presence(AppState& state, platform::Trash& trash) {
  // The history is copied whole, so each Trash check runs after with_data has returned.
  const std::vector<ReclaimRecord> history =
      state.with_data([](const StoredData& stored) { return stored.data.reclaim_history; });
  domain::Json presence = domain::Json::array();
  // Walking backwards gives the newest record first, because records are appended as they are
  // made.
  for (auto record = history.rbegin(); record != history.rend(); ++record) {
    if (!reclaim::moved_to_trash(*record)) continue;
    domain::Json json = domain::Json::object();
    json["itemId"] = record->item_id;
    json["timestampMs"] = record->timestamp_ms;
    const auto restorable = reclaim::restorable_original(*record, trash);
    json["inTrash"] = restorable.has_value();
    if (!restorable) json["putBackRefusal"] = restorable.error();
    const auto deletable = reclaim::deletable_original(*record, trash);
    json["canDeleteForGood"] = deletable.has_value();
    if (!deletable) json["deleteForGoodRefusal"] = deletable.error();
    presence.push_back(std::move(json));
  }
  return presence;
}

}  // namespace quillbay::app
