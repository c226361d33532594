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

// Deletes the Trash entry of `record` for good, then the Trash's record of
// it, and gives the bytes that gave back (those measured when it moved). Refuses,
// with the user's reason, what may_delete refuses, a place outside the
// user's Trash (see place_refusal in restore.h), an entry the Trash no
// longer holds or that is not the folder that moved there, and an entry
// with a volume mounted inside; nothing is deleted then. When only some of
// it could go, says so; the rest stays in the Trash with its record. Does
// not change `record`.
[[nodiscard]] std::expected<std::uint64_t, std::string> delete_record(const domain::ReclaimRecord& record,
                                                                      platform::Trash& trash);

}  // namespace quillbay::reclaim
