// The tables `scan` and `clean` print for scan items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "domain/records.h"

namespace quillbay::cli {

// KIND, NAME, PATH (home shortened), SIZE, LAST USED, SAFETY and ID, one
// row per item in the given order.
std::string item_table(const std::vector<domain::Json>& items, const std::string& home, std::uint64_t now_ms,
                       bool colours);

// The items' count and size per safety level, and in all.
std::string safety_totals(const std::vector<domain::Json>& items, bool colours);

// The sum of the items' sizes.
std::uint64_t total_bytes(const std::vector<domain::Json>& items);

}  // namespace quillbay::cli
