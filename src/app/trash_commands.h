// Deleting what Quillbay moved to the Trash for good, by request or once it
// is old enough, and the free space that gives back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/services.h"
#include "reclaim/restore.h"

namespace quillbay::app {

// The outcome of deleting one history record's Trash entry.
struct DeleteResult {
  reclaim::RecordKey key;
  std::optional<std::string> path;  // the record's path, when the key named one
  std::uint64_t freed_bytes = 0;    // when deleted
  std::optional<std::string> error;
};

struct DeleteOutcome {
  std::vector<DeleteResult> results;
  // Free space of the file system holding the home folder before and after,
  // when the system told it.
  std::optional<std::uint64_t> free_bytes_before;
  std::optional<std::uint64_t> free_bytes_after;
};

// Takes the reclaim hold (refused during a scan or a reclaim), then deletes
// each record's Trash entry for good. A record deleted gets `deletedAtMs`
// and `freedBytes` and the data file is saved at once. Runs on the calling
// thread: call it from the worker pool.
[[nodiscard]] std::expected<DeleteOutcome, std::string> delete_from_trash(AppState& state,
                                                                          const std::vector<reclaim::RecordKey>& keys,
                                                                          platform::Trash& trash);

// {"records": [{"itemId", "timestampMs", "path"?, "success", "freedBytes"?, "error"?}],
//  "deletedCount", "failedCount", "freedBytes", "freeBytesBefore"?, "freeBytesAfter"?}.
domain::Json to_json(const DeleteOutcome& outcome);

// The keys of every record whose Trash entry may be deleted for good and
// that moved at or before `moved_by_ms`; newest first.
[[nodiscard]] std::vector<reclaim::RecordKey> deletable_records(AppState& state, std::uint64_t moved_by_ms);

// When the preferences ask for it, deletes for good what Quillbay moved to
// the Trash that many days ago or earlier (at `now_ms`). Nothing when the
// preference is "never", nothing is old enough, or the hold is taken.
[[nodiscard]] std::optional<DeleteOutcome> delete_expired(AppState& state, platform::Trash& trash,
                                                          std::uint64_t now_ms);

// {"freeBytes"} of the file system that holds the home folder.
[[nodiscard]] std::expected<domain::Json, std::string> get_free_space(AppState& state);

}  // namespace quillbay::app
