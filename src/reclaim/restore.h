// Putting reclaimed folders back from the Trash.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "domain/records.h"
#include "platform/services.h"

namespace quillbay::reclaim {

// Names one history record: the item and the time of the reclaim that
// moved it. Unique within the history, since one reclaim lists an item
// once and reclaims never share a timestamp.
struct RecordKey {
  std::string item_id;
  std::uint64_t timestamp_ms = 0;

  bool operator==(const RecordKey&) const = default;
};

RecordKey key_of(const domain::ReclaimRecord& record);

inline constexpr const char* kNotInTrashMessage = "It is no longer in the Trash.";

// The paths the Trash may have recorded for a folder reclaimed from `path`:
// the path itself, and it with its parent resolved (the reclaim moves the
// canonical path).
std::vector<std::string> recorded_paths(const std::string& path);

// Where the Trash says the folder of `record` came from, when the Trash
// still holds that very folder: the record's path, or it with the parent
// resolved as when the folder moved (the reclaim moves the canonical path).
// Nothing when the record knows no place in the Trash.
[[nodiscard]] std::optional<std::string> held_original(const domain::ReclaimRecord& record, platform::Trash& trash);

// Why the Trash place the record names is refused (it lies outside the
// user's own Trash folders, see platform::Trash::check_place), naming it;
// nothing when the record names no place or an accepted one.
[[nodiscard]] std::optional<std::string> place_refusal(const domain::ReclaimRecord& record, platform::Trash& trash);

// Whether the record moved a folder to the Trash, so that putting it back
// is a question at all: a failed reclaim moved nothing, and Docker deletes
// its objects rather than moving them.
bool moved_to_trash(const domain::ReclaimRecord& record);

// Where the folder of `record` goes back to, when it can be put back now:
// it moved an item to the Trash, knows where it went, was neither put back
// nor deleted for good, its place lies in a Trash of the user's and the
// Trash still holds that very folder. Otherwise the user's reason. What is
// at the destination meanwhile is for the move itself to find (see
// restore_record): this reads the record and the Trash only.
[[nodiscard]] std::expected<std::string, std::string> restorable_original(const domain::ReclaimRecord& record,
                                                                          platform::Trash& trash);

// Puts the folder of `record` back where it came from, or gives the user's
// reason for refusing: whatever restorable_original refuses; anything
// present at the original path (never replaced, never merged), a missing
// parent folder and one now reached through a link. The platform's rename re-checks all of it at the moment of
// the move. Once the folder is back, the folder holding it gets back the
// modification time it had before the reclaim (`parentModifiedNs`) when,
// just before the move back, it still had the time the reclaim left
// (`parentModifiedAfterMoveNs`): anything else that changed it meanwhile
// keeps its own time. Does not change the record.
[[nodiscard]] std::expected<void, std::string> restore_record(const domain::ReclaimRecord& record,
                                                              platform::Trash& trash);

}  // namespace quillbay::reclaim
