// Intents: a move to the Trash announced in the data file before it
// happens, and what became of it once its process is gone.
#pragma once

#include <cstdint>
#include <optional>

#include "domain/records.h"
#include "platform/services.h"

namespace quillbay::reclaim {

// The record a reclaim of `item` at `timestamp_ms` starts from, whether it
// moves a folder or removes a Docker object: the item's id, path,
// category, size and kind, not yet a success.
domain::ReclaimRecord planned_record(const domain::ScanItem& item, std::uint64_t timestamp_ms);

// The intent of process `process_id` to move `item` in the reclaim at
// `timestamp_ms`. Nothing for an item that could not be found again (no
// recorded folder identity) or not written down (a path that is not
// UTF-8); the reclaim refuses the first and cannot record the second.
std::optional<domain::ReclaimIntent> intent_for(const domain::ScanItem& item, std::uint64_t timestamp_ms,
                                                std::int64_t process_id);

// What became of the move `intent` announced: its record as a success,
// with the Trash place of the entry that holds the very folder (its Trash
// record naming the folder's path as the move gave it); nothing when no
// Trash holds it (the move never happened, or it left the Trash since).
// Reads the Trash only.
std::optional<domain::ReclaimRecord> settle_intent(const domain::ReclaimIntent& intent, platform::Trash& trash);

}  // namespace quillbay::reclaim
