#include "cli/undo_selection.h"

#include <gtest/gtest.h>

namespace quillbay::cli {
namespace {

using domain::Json;

Json record(std::string id, std::uint64_t at, bool success, bool in_trash, bool restored = false) {
  Json json = {{"itemId", id},   {"timestampMs", at}, {"path", "/p/" + id}, {"category", "nodeModules"},
               {"sizeBytes", 1}, {"success", success}};
  if (!success) json["error"] = "no";
  if (in_trash) json["trashPath"] = "/t/" + id;
  if (restored) json["restoredAtMs"] = at + 1;
  return json;
}

std::vector<std::pair<std::string, std::uint64_t>> keys(const std::vector<Json>& records) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const Json& each : records) {
    out.emplace_back(record_key(each)["itemId"].get<std::string>(),
                     record_key(each)["timestampMs"].get<std::uint64_t>());
  }
  return out;
}

// Newest first, as get_reclaim_history answers; "a" was reclaimed twice.
const Json kHistory = Json::array({
    record("f", 300, false, false),  // failed: never put back
    record("a", 300, true, true), record("b", 300, true, true), record("c", 200, true, true, true),  // put back already
    record("a", 100, true, true), record("d", 50, true, false),  // an old record without its trash place
});

TEST(CliUndoSelection, WhatCanBePutBack) {
  const std::vector<std::pair<std::size_t, bool>> cases = {{0, false}, {1, true}, {3, false}, {4, true}, {5, false}};
  for (const auto& [index, expected] : cases) EXPECT_EQ(can_put_back(kHistory[index]), expected) << index;
  Json deleted = record("e", 400, true, true);
  deleted["deletedAtMs"] = 401;
  EXPECT_FALSE(can_put_back(deleted)) << "deleted for good";
}

TEST(CliUndoSelection, LastTakesTheNewestReclaimStillInTheTrash) {
  EXPECT_EQ(keys(last_reclaim(kHistory)), (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 300}, {"b", 300}}));
  Json older_first = Json::array({record("x", 100, true, true), record("y", 400, true, true)});
  EXPECT_EQ(keys(last_reclaim(older_first)), (std::vector<std::pair<std::string, std::uint64_t>>{{"y", 400}}));
  EXPECT_TRUE(last_reclaim(Json::array({record("c", 200, true, true, true)})).empty());
}

TEST(CliUndoSelection, NamesTakeTheNewestRecordThatCanBePutBack) {
  const auto named = records_named(kHistory, {"a", "/p/b", "p/a"}, "/");
  ASSERT_TRUE(named.has_value()) << named.error();
  EXPECT_EQ(keys(*named), (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 300}, {"b", 300}}));
  for (const char* nothing : {"c", "d", "f", "/p/zz", "/p/x/../a"}) {
    const auto refused = records_named(kHistory, {nothing}, "/");
    ASSERT_FALSE(refused.has_value()) << nothing;
    EXPECT_NE(refused.error().find("names nothing in the history that can be put back"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillbay::cli
