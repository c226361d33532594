// The tables `scan`, `clean` and `docker` print for items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "domain/records.h"

namespace quillbay::cli {

// KIND, NAME, PATH (home shortened), SIZE, LAST USED, SAFETY and ID, one
// row per item in the given order. On a narrow terminal the ID goes first,
// then paths are cut in the middle and names at their end.
std::string item_table(const std::vector<domain::Json>& items, const std::string& home, std::uint64_t now_ms,
                       const TableStyle& style);

// Docker's items: KIND, NAME, SIZE, LAST USED, SAFETY, STATUS (whether it
// can be deleted, else why Docker keeps it) and ID.
// On a narrow terminal the ID goes first, then names are cut at their end.
std::string docker_item_table(const std::vector<domain::Json>& items, std::uint64_t now_ms, const TableStyle& style);

// The items' count and size per safety level, and in all.
std::string safety_totals(const std::vector<domain::Json>& items, bool colours);

// The sum of the items' sizes.
std::uint64_t total_bytes(const std::vector<domain::Json>& items);

}  // namespace quillbay::cli
