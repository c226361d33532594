// Deleting what a reclaim moved to the Trash for good.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "domain/records.h"
#include "platform/services.h"

namespace quillbay::reclaim {

// Whether the record names a Trash entry that may be deleted for good: it
// moved an item to the Trash, knows where it went and which folder it was,
// and was neither put back nor deleted already. Reads the record only.
[[nodiscard]] bool may_delete(const domain::ReclaimRecord& record);

// Where the Trash says the folder of `record` came from, when its entry may
// be deleted for good now: may_delete accepts the record, its place lies in
// a Trash of the user's (see place_refusal in restore.h) and the Trash still
// holds the very folder that moved there. Otherwise the user's reason. Reads
// the record and the Trash only.
[[nodiscard]] std::expected<std::string, std::string> deletable_original(const domain::ReclaimRecord& record,
                                                                         platform::Trash& trash);

// Deletes the Trash entry of `record` for good, then the Trash's record of
// it, and gives the bytes that gave back (those measured when it moved).
// Refuses, with the user's reason, what deletable_original refuses and an
// entry with a volume mounted inside; nothing is deleted then. When only some of
// it could go, says so; the rest stays in the Trash with its record. Does
// not change `record`.
[[nodiscard]] std::expected<std::uint64_t, std::string> delete_record(const domain::ReclaimRecord& record,
                                                                      platform::Trash& trash);

}  // namespace quillbay::reclaim
