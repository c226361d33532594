// Choosing the history records `undo` puts back. Records are the JSON
// objects get_reclaim_history answers, newest first; whether one can be put
// back is the core's answer (RecordAnswers).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cli/record_answers.h"
#include "domain/records.h"

namespace quillbay::cli {

// Every record of the newest reclaim that can still be put back (one
// reclaim's records share their timestamp).
std::vector<domain::Json> last_reclaim(const domain::Json& history, const RecordAnswers& answers);

// For each name (an item's id, or its folder; a relative folder is taken
// from `working_folder`) the newest record that can be put back, each
// record once. Fails with the user's message on a name that matches none:
// the core's reason when a record it names cannot be put back.
[[nodiscard]] std::expected<std::vector<domain::Json>, std::string> records_named(const domain::Json& history,
                                                                                  const RecordAnswers& answers,
                                                                                  const std::vector<std::string>& names,
                                                                                  std::string_view working_folder);

// {"itemId", "timestampMs"}: how restore_items names a record.
domain::Json record_key(const domain::Json& record);

}  // namespace quillbay::cli
