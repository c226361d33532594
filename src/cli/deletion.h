// Deleting for good what was moved to the Trash, for `empty` and
// `clean --delete`: asks the core in parts of the size it accepts, prints
// each outcome and the free space it gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "domain/records.h"

namespace quillbay::cli {

struct DeletionTally {
  std::uint64_t deleted = 0;
  std::uint64_t failed = 0;
  std::uint64_t bytes = 0;  // the sizes of the folders deleted
  // The file system's free space before the first part and after the last,
  // when it could be read.
  std::optional<std::uint64_t> free_before;
  std::optional<std::uint64_t> free_after;
};

// Deletes the records named by `keys` ({"itemId", "timestampMs"}), printing
// "Deleted" or "Failed" for each; a refused request counts all its records
// as failed and is reported as an error of `command`.
DeletionTally delete_for_good(Context& context, std::string_view command, const std::vector<domain::Json>& keys);

// "Freed 1.2 GB — 40.1 GB free now." from the measured free space, or the
// deleted folders' size when it could not be measured.
std::string freed_line(const DeletionTally& tally);

}  // namespace quillbay::cli
