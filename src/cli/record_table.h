// The table `history` and `empty` print for history records.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/record_answers.h"
#include "domain/records.h"

namespace quillbay::cli {

// WHEN, RESULT, SIZE, KIND, PATH (home shortened) and REASON, one row per
// record (the JSON objects get_reclaim_history answers) in the given order.
// REASON is why the record failed, else the core's reason it cannot be put
// back (from `answers`).
std::string record_table(const std::vector<domain::Json>& records, const RecordAnswers& answers, const Context& context,
                         const TableStyle& style);

}  // namespace quillbay::cli
