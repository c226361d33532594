// Choosing the history records `undo` puts back. Records are the JSON
// objects get_reclaim_history answers, newest first.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records.h"

namespace quillbay::cli {

// Whether the record moved an item to the Trash, knows where it went and
// was neither put back nor deleted for good yet.
bool can_put_back(const domain::Json& record);

// Every record of the newest reclaim that can still be put back (one
// reclaim's records share their timestamp).
std::vector<domain::Json> last_reclaim(const domain::Json& history);

// For each name (an item's id, or its folder; a relative folder is taken
// from `working_folder`) the newest record that can be put back, each
// record once. Fails with the user's message on a name that matches none.
[[nodiscard]] std::expected<std::vector<domain::Json>, std::string> records_named(const domain::Json& history,
                                                                                  const std::vector<std::string>& names,
                                                                                  std::string_view working_folder);

// {"itemId", "timestampMs"}: how restore_items names a record.
domain::Json record_key(const domain::Json& record);

}  // namespace quillbay::cli
