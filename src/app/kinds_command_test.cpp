#include "app/kinds_command.h"

#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "scanners/kinds.h"
#include "support/app_harness.h"

namespace quillbay::app {
namespace {

using domain::Json;

TEST(GetKinds, AnswersEveryRowOfTheKindTableWithItsGroupAndTexts) {
  testing::AppHarness h;
  const Json answer = h.ok("get_kinds");
  EXPECT_EQ(answer, kinds_json());
  const Json& kinds = answer.at("kinds");
  const Json& groups = answer.at("groups");
  const auto rules = scanners::kinds::all_rules();
  ASSERT_EQ(kinds.size(), rules.size());

  std::set<std::string> group_ids;
  for (const Json& group : groups) {
    EXPECT_FALSE(group.at("label").get<std::string>().empty()) << group;
    EXPECT_TRUE(group_ids.insert(group.at("id")).second) << group << " twice";
  }
  std::set<std::string> used_groups;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Json& kind = kinds[i];
    SCOPED_TRACE(kind.dump());
    EXPECT_EQ(kind.at("kind"), rules[i].kind);  // in table order
    EXPECT_EQ(kind.at("category"), domain::to_string(rules[i].category));
    EXPECT_EQ(kind.at("safety"), domain::to_string(rules[i].safety));
    EXPECT_EQ(kind.at("group"), rules[i].group);
    if (!rules[i].group.empty()) {
      EXPECT_TRUE(group_ids.contains(kind.at("group"))) << "a group Settings does not list";
      used_groups.insert(kind.at("group"));
    }
    for (const char* text : {"title", "subtitle", "explanation"}) {
      EXPECT_FALSE(kind.at(text).get<std::string>().empty()) << text;
    }
    // Only a kind never moved has nothing to say about getting it back.
    EXPECT_EQ(kind.at("regenerateHint").get<std::string>().empty(), !rules[i].movable);
    EXPECT_EQ(kind.at("movable"), rules[i].movable);
  }
  EXPECT_EQ(used_groups, group_ids) << "a group no kind belongs to";
}

// The page marks a kind's card "kept" from this member alone, so an archive
// must say it is never moved and a kind that is moved must say it is.
TEST(GetKinds, SaysWhichKindsAreMoved) {
  testing::AppHarness h;
  const Json answer = h.ok("get_kinds");
  const auto movable_of = [&](const std::string& name) -> Json {
    for (const Json& kind : answer.at("kinds")) {
      if (kind.at("kind") == name) return kind.at("movable");
    }
    ADD_FAILURE() << name << " is not answered";
    return nullptr;
  };
  const struct {
    const char* kind;
    bool movable;
  } cases[] = {{"node", true}, {"xcode-derived", true}, {"xcode-archive", false}, {"cargo", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(movable_of(c.kind), Json(c.movable)) << c.kind;
  }
  // New members go last in each kind's object.
  for (const Json& kind : answer.at("kinds")) {
    EXPECT_EQ(std::prev(kind.end()).key(), "movable") << kind;
  }
}

}  // namespace
}  // namespace quillbay::app
