/*
 * Builds the record and intent a reclaim writes before moving an item, and later checks an intent
 * against the Trash to learn whether the move happened. intent_for copies the item through
 * planned_record and attaches its recorded identity. settle_intent tries each path from
 * recorded_paths and turns the first Trash entry holding that identity into a success record.
 */
#include "reclaim/intents.h"

#include "domain/text.h"
#include "reclaim/restore.h"

namespace quillbay::reclaim {

domain::ReclaimRecord planned_record(const domain::ScanItem& item, std::uint64_t timestamp_ms) {
  domain::ReclaimRecord record;
  record.item_id = item.id;
  record.timestamp_ms = timestamp_ms;
  record.path = item.path;
  record.category = item.category;
  record.size_bytes = item.size_bytes;
  record.kind = item.kind;
  return record;
}

std::optional<domain::ReclaimIntent> intent_for(const domain::ScanItem& item, std::uint64_t timestamp_ms,
                                                std::int64_t process_id) {
  auto identity = domain::recorded_identity(item);
  if (!identity || !domain::is_valid_utf8(item.path)) return std::nullopt;
  domain::ReclaimIntent intent{planned_record(item, timestamp_ms), process_id};
  intent.record.identity = std::move(identity);
  return intent;
}

std::optional<domain::ReclaimRecord> settle_intent(const domain::ReclaimIntent& intent, platform::Trash& trash) {
  const domain::ReclaimRecord& planned = intent.record;
  if (!planned.identity) return std::nullopt;
  for (const std::string& path : recorded_paths(planned.path)) {
    auto entry = trash.find_entry(path, *planned.identity);
    // An entry whose Trash path is not valid UTF-8 is skipped, and the next candidate path is
    // tried.
    if (!entry || !domain::is_valid_utf8(entry->path)) continue;
    domain::ReclaimRecord record = planned;
    record.success = true;
    record.error.reset();
    record.trash_path = std::move(entry->path);
    return record;
  }
  return std::nullopt;
}

}  // namespace quillbay::reclaim
