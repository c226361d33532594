/*
 * Checks the selection rules against small hand-built scan items: filtering by kind, group,
 * category, age and safety, kind labels, stable sorting, finding items by name, selectability and
 * the keep list. item() derives an item's name, folder /p/<id>/out and project /p/<id> from its
 * id, so every expectation is a list of ids. Ages are counted back from the fixed clock kNow, and
 * sample() and sample_with_groups() are the shared fixture that the filter and sort cases are
 * traced through.
 */
#include "cli/selection.h"

#include <gtest/gtest.h>

namespace quillbay::cli {
namespace {

constexpr std::uint64_t kDayMs = 24ull * 60 * 60 * 1000;
// The fixed "now", 1000 days after the epoch, so kNow minus any age used here (at most 400 days)
// never wraps.
constexpr std::uint64_t kNow = 1000 * kDayMs;

// Builds an item that passes both selectability checks; age_days becomes lastModifiedMs counted
// back from kNow, and std::nullopt leaves the item without a last-used time.
Json item(std::string id, std::string category, std::uint64_t size, std::optional<std::uint64_t> age_days,
          std::string safety = "safeToRegenerate") {
  Json json = {{"id", id},
               {"name", "name-" + id},
               {"category", std::move(category)},
               {"path", "/p/" + id + "/out"},
               {"projectPath", "/p/" + id},
               {"sizeBytes", size}};
  if (age_days) json["lastModifiedMs"] = kNow - *age_days * kDayMs;
  json["safety"] = std::move(safety);
  json["cleanupSupported"] = true;
  json["eligible"] = true;
  return json;
}

std::vector<std::string> ids(const std::vector<Json>& items) {
  std::vector<std::string> out;
  for (const Json& each : items) out.push_back(each["id"].get<std::string>());
  return out;
}

Json with_kind(Json json, const char* kind) {
  json["kind"] = kind;
  return json;
}

// Sizes fall from n to r, and the ages are spread so that the 30- and 40-day filters split them: n
// 10 days, d unknown, c 40, a 400, r 31; a and r are the only ones not safeToRegenerate.
Json sample() {
  return Json::array({item("n", "nodeModules", 500, 10), item("d", "xcodeDerivedData", 400, std::nullopt),
                      with_kind(item("c", "buildOutput", 300, 40), "cargo"),
                      item("a", "xcodeArchives", 100, 400, "highRisk"),
                      item("r", "toolCache", 50, 31, "reviewRecommended")});
}

// The sample with items of groups: a Rust cache, and the Dart group's two
// kinds, one of which has the group's name.
Json sample_with_groups() {
  Json items = sample();
  items.push_back(with_kind(item("g", "toolCache", 60, 31, "reviewRecommended"), "cargo-cache"));
  items.push_back(with_kind(item("y", "buildOutput", 20, 2), "dart"));
  items.push_back(with_kind(item("p", "toolCache", 10, 2), "pub-cache"));
  return items;
}

TEST(CliSelection, FiltersByKindAgeAndSafety) {
  struct Case {
    const char* what;
    ItemFilter filter;
    std::vector<std::string> expected;
  };
  // "older than 30 days" keeps c (40), a (400), r (31) and g (31); n (10), y and p (2) are
  // younger, and d has no time. "all together" keeps only c: n is 10 days old, r and g are not
  // safeToRegenerate, and p is 2 days old.
  const std::vector<Case> cases = {
      {"no filter", {}, {"n", "d", "c", "a", "r", "g", "y", "p"}},
      {"a group takes its kinds", {{"rust"}, {}, false}, {"c", "g"}},
      {"a group named as a kind means the kind", {{"dart"}, {}, false}, {"y"}},
      {"a group's other kinds by their own names", {{"pub-cache"}, {}, false}, {"p"}},
      {"short category name", {{"node"}, {}, false}, {"n"}},
      {"category's own name", {{"xcodeDerivedData"}, {}, false}, {"d"}},
      {"item's kind", {{"cargo"}, {}, false}, {"c"}},
      {"category of an item with a kind", {{"build-output"}, {}, false}, {"c", "y"}},
      {"several kinds", {{"xcode-archive", "tool-cache"}, {}, false}, {"a", "r", "g", "p"}},
      {"unknown kind", {{"gradle"}, {}, false}, {}},
      {"older than 30 days; no time is never old", {{}, 30 * kDayMs, false}, {"c", "a", "r", "g"}},
      {"exactly as old counts", {{}, 40 * kDayMs, false}, {"c", "a"}},
      {"safe only", {{}, {}, true}, {"n", "d", "c", "y", "p"}},
      {"all together", {{"cargo", "node", "tool-cache"}, 20 * kDayMs, true}, {"c"}},
  };
  const Json items = sample_with_groups();
  for (const Case& c : cases) EXPECT_EQ(ids(filter_items(items, c.filter, kNow)), c.expected) << c.what;
}

TEST(CliSelection, KnowsKindsGroupsAndCategories) {
  for (const char* known : {"cargo", "rust", "python", "dart", "node", "nodeModules", "build-output", "docker"}) {
    EXPECT_TRUE(is_known_kind(known)) << known;
  }
  // Names are matched exactly and case-sensitively, and a comma-separated list is not itself a
  // known kind.
  for (const char* unknown : {"", "bogus", "Rust", "node_modules", "cargo,node"}) {
    EXPECT_FALSE(is_known_kind(unknown)) << unknown;
  }
}

TEST(CliSelection, ShowsTheKindElseTheCategorysShortName) {
  const Json items = sample();
  EXPECT_EQ(kind_label(items[0]), "node");
  EXPECT_EQ(kind_label(items[1]), "xcode-derived");
  EXPECT_EQ(kind_label(items[2]), "cargo");
  EXPECT_EQ(kind_label(items[3]), "xcode-archive");
  EXPECT_EQ(category_short_name("somethingNew"), "somethingNew");
}

TEST(CliSelection, SortsStably) {
  const Json all = sample();
  std::vector<Json> items(all.begin(), all.end());
  // m ties n in both size and age, so where n and m stand after each sort shows that equal items
  // keep their order.
  items.push_back(item("m", "nodeModules", 500, 10));
  sort_items(items, SortKey::Size);
  EXPECT_EQ(ids(items), (std::vector<std::string>{"n", "m", "d", "c", "a", "r"}));
  sort_items(items, SortKey::Age);
  // Least recently used first: a (400 days), c (40), r (31), then n and m (10) in their previous
  // order, and d, which has no time, last.
  EXPECT_EQ(ids(items), (std::vector<std::string>{"a", "c", "r", "n", "m", "d"}));
  sort_items(items, SortKey::Name);
  EXPECT_EQ(ids(items), (std::vector<std::string>{"a", "c", "d", "m", "n", "r"}));
}

TEST(CliSelection, FindsItemsByIdFolderOrProjectFolder) {
  Json items = sample();
  items.push_back(item("n2", "buildOutput", 5, 1));
  items.back()["projectPath"] = "/p/n";  // a second item of the same project
  const auto found = [&](std::vector<std::string> names) { return find_named(items, names, "/p"); };
  EXPECT_EQ(ids(*found({"d"})), std::vector<std::string>{"d"});
  // The absolute form, a relative one with a trailing slash, and a doubled slash all resolve
  // against "/p"; "/p//a" is a's project folder. The answer follows the order of items (c before
  // a), not the order of the names.
  EXPECT_EQ(ids(*found({"/p/c/out", "c/out/", "/p//a"})), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(ids(*found({"n"})), (std::vector<std::string>{"n"})) << "an id wins over a relative folder";
  EXPECT_EQ(ids(*found({"/p/n"})), (std::vector<std::string>{"n", "n2"})) << "a project folder names all its items";
  const auto missing = found({"d", "/p/zz"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("\"/p/zz\" is not an item of the scan"), std::string::npos);
  EXPECT_FALSE(found({"/p/x/../c/out"}).has_value()) << "a path with .. names nothing";
}

TEST(CliSelection, SelectableMeansEligibleAndSupported) {
  Json one = item("x", "nodeModules", 1, 1);
  EXPECT_TRUE(is_selectable(one));
  one["eligible"] = false;
  EXPECT_FALSE(is_selectable(one));
  one["eligible"] = true;
  one["cleanupSupported"] = false;
  EXPECT_FALSE(is_selectable(one));
}

TEST(CliSelection, LeavesOutWhatTheKeepListNamesByItsFolderOrItsProject) {
  Json no_project = item("d", "toolCache", 4, 1);
  no_project.erase("projectPath");
  const std::vector<Json> all = {item("a", "nodeModules", 1, 1), item("b", "buildOutput", 2, 1),
                                 item("c", "nodeModules", 3, 1), no_project};
  struct Case {
    std::vector<std::string> keep;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {{}, {"a", "b", "c", "d"}},
      {{"/p/a/out"}, {"b", "c", "d"}},                           // the item's own folder
      {{"/p/b"}, {"a", "c", "d"}},                               // its project's folder
      {{"/p/d/out", "/p/c"}, {"a", "b"}},                        // an item without a project, and a project
      {{"/p", "/p/a/out/x", "/P/a/out"}, {"a", "b", "c", "d"}},  // only exact folders count
  };
  for (const Case& c : cases) {
    std::vector<Json> items = all;
    // The returned count is how many items were removed: the fixture's size less the number left.
    EXPECT_EQ(leave_out_kept(items, c.keep), all.size() - c.left.size()) << ::testing::PrintToString(c.keep);
    EXPECT_EQ(ids(items), c.left) << ::testing::PrintToString(c.keep);
  }
}

}  // namespace
}  // namespace quillbay::cli
