/*
 * Checks record selection for undo against a fixed history and fixed core answers: which reclaim
 * --last takes, which record each name resolves to, and the messages for names that resolve to
 * nothing. record builds a history entry and answer the core's verdict for one item id and
 * timestamp.
 */
#include "cli/undo_selection.h"

#include <gtest/gtest.h>

namespace quillbay::cli {
namespace {

using domain::Json;
using Keys = std::vector<std::pair<std::string, std::uint64_t>>;

Json record(std::string id, std::uint64_t at, bool success = true) {
  Json json = {{"itemId", id},   {"timestampMs", at}, {"path", "/p/" + id}, {"category", "nodeModules"},
               {"sizeBytes", 1}, {"success", success}};
  if (!success) json["error"] = "no";
  return json;
}

// The core's answer for one record: put back allowed, or refused with `refusal`.
Json answer(std::string id, std::uint64_t at, std::optional<std::string> refusal = std::nullopt) {
  Json json = {{"itemId", id}, {"timestampMs", at}, {"inTrash", !refusal}, {"canDeleteForGood", !refusal}};
  if (refusal) json["putBackRefusal"] = *refusal;
  return json;
}

// Turns records into id and timestamp pairs, through record_key, for comparison.
Keys keys(const std::vector<Json>& records) {
  Keys out;
  for (const Json& each : records) {
    out.emplace_back(record_key(each)["itemId"].get<std::string>(),
                     record_key(each)["timestampMs"].get<std::uint64_t>());
  }
  return out;
}

// Newest first, as get_reclaim_history answers; "a" was reclaimed twice.
// Whether each can be put back is only what the core's answers say: the
// records themselves carry nothing that would tell.
const Json kHistory = Json::array({
    record("f", 300, false),  // failed: the core gives no answer
    record("a", 300),
    record("b", 300),
    record("c", 200),
    record("a", 100),
    record("d", 50),
});
// Only "c" and "d" carry refusals, so names for them report the core's reason.
const RecordAnswers kAnswers(Json::array({
    answer("a", 300),
    answer("b", 300),
    answer("c", 200, "It was put back already."),
    answer("a", 100),
    answer("d", 50, "It is no longer in the Trash."),
}));

TEST(CliUndoSelection, LastTakesTheNewestReclaimTheCoreCanPutBack) {
  // "f" at 300 has no answer, so of that reclaim only "a" and "b" are taken.
  EXPECT_EQ(keys(last_reclaim(kHistory, kAnswers)), (Keys{{"a", 300}, {"b", 300}}));
  // The newer record comes last here, so the choice must follow timestamps, not position.
  const Json older_first = Json::array({record("x", 100), record("y", 400)});
  EXPECT_EQ(keys(last_reclaim(older_first, RecordAnswers(Json::array({answer("x", 100), answer("y", 400)})))),
            (Keys{{"y", 400}}));
  // With the newest refused, the older reclaim becomes the last one.
  EXPECT_EQ(keys(last_reclaim(older_first, RecordAnswers(Json::array({answer("x", 100), answer("y", 400, "no")})))),
            (Keys{{"x", 100}}));
  EXPECT_TRUE(last_reclaim(kHistory, RecordAnswers(Json::array())).empty()) << "no answer, nothing to put back";
}

TEST(CliUndoSelection, NamesTakeTheNewestRecordTheCoreCanPutBack) {
  // "a" and "p/a" (joined to "/") both name a at 300, which appears once; "/p/b" names b by path.
  const auto named = records_named(kHistory, kAnswers, {"a", "/p/b", "p/a"}, "/");
  ASSERT_TRUE(named.has_value()) << named.error();
  EXPECT_EQ(keys(*named), (Keys{{"a", 300}, {"b", 300}}));
  // Only the newest "a" is refused, so the name falls back to the record at 100.
  const RecordAnswers newest_refused(Json::array({answer("a", 300, "It was put back already."), answer("a", 100)}));
  const auto older = records_named(kHistory, newest_refused, {"a"}, "/");
  ASSERT_TRUE(older.has_value()) << older.error();
  EXPECT_EQ(keys(*older), (Keys{{"a", 100}}));
}

TEST(CliUndoSelection, ANameTheCoreRefusesGivesTheCoresReason) {
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"c", "\"c\" cannot be put back: It was put back already."},
      {"/p/d", "\"/p/d\" cannot be put back: It is no longer in the Trash."},
      {"f", "\"f\" names nothing in the history that can be put back."},
      {"/p/zz", "\"/p/zz\" names nothing in the history that can be put back."},
      {"/p/x/../c", "\"/p/x/../c\" names nothing in the history that can be put back."},
  };
  // The failed "f" has no answer and so no reason; the "../" path matches nothing before any
  // answer is asked.
  for (const auto& c : cases) {
    const auto refused = records_named(kHistory, kAnswers, {c.name}, "/");
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error(), c.message);
  }
  // Of two refused records one name matches, the newest one's reason.
  const RecordAnswers both_refused(Json::array({answer("a", 300, "newer"), answer("a", 100, "older")}));
  EXPECT_EQ(records_named(kHistory, both_refused, {"a"}, "/").error(), "\"a\" cannot be put back: newer");
}

}  // namespace
}  // namespace quillbay::cli
