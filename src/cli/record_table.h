// The table `history` and `empty` print for history records.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"
#include "domain/records.h"

namespace quillbay::cli {

// WHEN, RESULT, SIZE, KIND, PATH (home shortened) and REASON, one row per
// record (the JSON objects get_reclaim_history answers) in the given order.
std::string record_table(const std::vector<domain::Json>& records, const Context& context, const TableStyle& style);

}  // namespace quillbay::cli
