/*
 * Announces a reclaim's moves in the data file before they happen, and later turns the
 * announcements a process left behind into history records or drops them. announce_moves builds
 * one intent for each item that reclaim::intent_for accepts, stamped with this process's id, and
 * saves only those whose (item id, timestamp, process id) key is not stored yet.
 * settle_leftover_intents picks the stored intents of ended processes and of this process's id,
 * and asks reclaim::settle_intent for a record of each. It then keeps in memory the change
 * record_and_settle builds, which appends new records and erases the settled intents by the same
 * key.
 */
#include "app/reclaim_intents.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "posix/process.h"
#include "reclaim/intents.h"

namespace quillbay::app {
namespace {

using IntentKey = std::tuple<std::string, std::uint64_t, std::int64_t>;

// Keeping the process id in the key keeps apart two intents for one item and timestamp written by
// different processes.
IntentKey key_of(const domain::ReclaimIntent& intent) {
  return {intent.record.item_id, intent.record.timestamp_ms, intent.process_id};
}

}  // namespace

std::vector<domain::ReclaimIntent> announce_moves(AppState& state, const std::vector<domain::ScanItem>& items,
                                                  std::uint64_t timestamp_ms) {
  const std::int64_t self = posix::current_process_id();
  std::vector<domain::ReclaimIntent> intents;
  for (const domain::ScanItem& item : items) {
    if (auto intent = reclaim::intent_for(item, timestamp_ms, self)) intents.push_back(std::move(*intent));
  }
  // With nothing to announce, no save is attempted at all.
  if (intents.empty()) return intents;
  (void)state.save_change([&intents](store::AppData& data) {
    // Skipping intents already in the file means announcing the same moves twice stores each
    // intent once.
    std::set<IntentKey> present;
    for (const domain::ReclaimIntent& intent : data.reclaim_intents) present.insert(key_of(intent));
    for (const domain::ReclaimIntent& intent : intents) {
      if (!present.contains(key_of(intent))) data.reclaim_intents.push_back(intent);
    }
  });
  return intents;
}

DataChange record_and_settle(std::vector<domain::ReclaimRecord> records, std::vector<domain::ReclaimIntent> settled) {
  return [records = std::move(records), settled = std::move(settled)](store::AppData& data) {
    std::set<std::pair<std::string, std::uint64_t>> present;
    for (const domain::ReclaimRecord& record : data.reclaim_history) {
      present.emplace(record.item_id, record.timestamp_ms);
    }
    for (const domain::ReclaimRecord& record : records) {
      // emplace(...).second is true only for a key not yet seen, so a record already in the
      // history, or repeated within `records`, is appended at most once.
      if (present.emplace(record.item_id, record.timestamp_ms).second) data.reclaim_history.push_back(record);
    }
    std::set<IntentKey> done;
    for (const domain::ReclaimIntent& intent : settled) done.insert(key_of(intent));
    // Erasing happens whether or not a record was made for the intent, so an intent whose folder
    // was not found is simply dropped here.
    std::erase_if(data.reclaim_intents,
                  [&done](const domain::ReclaimIntent& intent) { return done.contains(key_of(intent)); });
  };
}

bool settle_leftover_intents(AppState& state, platform::Trash& trash) {
  const std::int64_t self = posix::current_process_id();
  // The intents are copied out of with_data, so the Trash checks in settle_intent run after that
  // call has returned.
  const std::vector<domain::ReclaimIntent> leftovers = state.with_data([self](const StoredData& stored) {
    std::vector<domain::ReclaimIntent> found;
    std::ranges::copy_if(stored.data.reclaim_intents, std::back_inserter(found),
                         [self](const domain::ReclaimIntent& intent) {
                           return intent.process_id == self || posix::process_is_gone(intent.process_id);
                         });
    return found;
  });
  if (leftovers.empty()) return false;
  std::vector<domain::ReclaimRecord> records;
  for (const domain::ReclaimIntent& intent : leftovers) {
    if (auto record = reclaim::settle_intent(intent, trash)) records.push_back(std::move(*record));
  }
  // All leftovers are passed as settled, including those for which settle_intent gave no record.
  state.keep_change(record_and_settle(std::move(records), leftovers));
  return true;
}

}  // namespace quillbay::app
