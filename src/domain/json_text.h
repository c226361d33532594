// Reading JSON text that may come from anyone: the data file, a request
// line, the page, another program's output.
//
// Nesting is bounded before any value is built: nlohmann's values copy
// themselves recursively, so a text nested tens of thousands of levels deep
// would overflow the stack. No record of ours is deeper than a few levels.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillbay::domain {

// Objects keep their members in insertion order: member order is part of
// every JSON form here.
using Json = nlohmann::ordered_json;

inline constexpr std::size_t kMaxJsonDepth = 64;

// True when arrays and objects in `text` open more than `limit` levels deep
// (brackets inside strings do not count). Looks at the brackets only, so it
// answers for any text, valid JSON or not.
bool nests_deeper_than(std::string_view text, std::size_t limit);

// Parses JSON text nested at most kMaxJsonDepth levels; a member name given
// twice keeps the last value.
[[nodiscard]] std::expected<Json, std::string> parse_json(std::string_view text);

// As parse_json, and also refuses a member name repeated within one object
// and anything but white space after the value.
[[nodiscard]] std::expected<Json, std::string> parse_json_strict(std::string_view text);

}  // namespace quillbay::domain
