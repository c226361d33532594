/*
 * Tests that both parsers refuse text nested past kMaxJsonDepth, including very deep texts that
 * sit inside an object, that the bracket count skips strings, and how plain and strict parsing
 * differ on repeated members.
 */
#include "domain/json_text.h"

#include <gtest/gtest.h>

namespace quillbay::domain {
namespace {

// Gives `levels` opening brackets, then `inner`, then as many closers, so nested(2, "1") is
// "[[1]]".
std::string nested(std::size_t levels, const std::string& inner = "") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// An object counts as one level, so an object around kMaxJsonDepth - 1 arrays reaches exactly the
// limit and is accepted, while one more array is refused.
TEST(JsonDepth, BothParsersRefuseTextNestedDeeperThanTheLimit) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {"{\"a\":" + nested(kMaxJsonDepth - 1) + "}", true},
      {"{\"a\":" + nested(kMaxJsonDepth) + "}", false},
      // Copied member by member as the object grows: crashed at this depth.
      {"{\"zzz\":" + nested(50000) + ",\"version\":1}", false},
      {"{\"id\":" + nested(50000, "{\"a\":1}") + ",\"cmd\":\"get_settings\"}", false},
      {std::string(200000, '{'), false},
      // Brackets inside strings, escaped quotes included, are text.
      {"[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]", true},
      {"{\"\\\\\":" + nested(3) + "}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(parse_json(c.text).has_value(), c.accepted);
    EXPECT_EQ(parse_json_strict(c.text).has_value(), c.accepted);
  }
  EXPECT_EQ(parse_json(nested(kMaxJsonDepth + 1)).error(), "the JSON text is nested too deeply");
}

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  EXPECT_FALSE(nests_deeper_than("[[]]", 2));
  EXPECT_TRUE(nests_deeper_than("[[[]]]", 2));
  EXPECT_FALSE(nests_deeper_than(R"(["\"[[[[", {"a":"]]]"}])", 2));
  // Closers seen before any opener do not bring the count below zero, so the three openers still
  // reach depth 3.
  EXPECT_TRUE(nests_deeper_than("]]][[[", 2));  // a stray closer does not earn credit
  EXPECT_TRUE(nests_deeper_than("[[[", 2));     // unterminated text counts as it opens
}

TEST(JsonParsing, PlainParseKeepsTheLastOfRepeatedMembersAndStrictRefusesThem) {
  EXPECT_EQ(parse_json(R"({"a":1,"a":2})")->dump(), R"({"a":2})");
  // Plain parsing also refuses text left over after the value.
  EXPECT_FALSE(parse_json("{} x").has_value());
  EXPECT_FALSE(parse_json("").has_value());
  EXPECT_FALSE(parse_json_strict(R"({"a":1,"a":2})").has_value());
}

}  // namespace
}  // namespace quillbay::domain
