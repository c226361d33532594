/*
 * Parses JSON text after a depth check that counts brackets outside strings; parse_json takes any
 * valid text, and parse_json_strict also rejects an object that names a member twice.
 */
#include "domain/json_text.h"

#include <set>
#include <vector>

namespace quillbay::domain {
namespace {

constexpr char kTooDeep[] = "the JSON text is nested too deeply";

}  // namespace

bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    // Inside a string only the escape and the closing quote matter, so brackets there are not
    // counted.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[[" fails at its third bracket.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::expected<Json, std::string> parse_json(std::string_view text) {
  // Runs before parsing, so text deeper than kMaxJsonDepth never reaches Json::parse.
  if (nests_deeper_than(text, kMaxJsonDepth)) return std::unexpected(kTooDeep);
  // The non-throwing parse marks failure with a discarded value instead.
  Json json = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::unexpected("the text is not valid JSON");
  return json;
}

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
  if (nests_deeper_than(text, kMaxJsonDepth)) return std::unexpected(kTooDeep);
  // One set of member names per open object; a repeated name aborts the parse.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  const auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        // Each object has its own set, so {"a":{"a":1}} passes and {"a":1,"a":2} fails.
        if (!open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      default:
        break;
    }
    return !duplicate;
  };
  Json json;
  try {
    json = Json::parse(text.begin(), text.end(), watch);
  } catch (const Json::exception& e) {
    // Parse errors come back as the library's message.
    return std::unexpected(std::string(e.what()));
  }
  if (duplicate) return std::unexpected("a member is given twice");
  return json;
}

}  // namespace quillbay::domain
