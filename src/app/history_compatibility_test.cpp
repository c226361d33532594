// The data file after reclaims of every category, as the first release
// reads it.

#include <set>

#include <gtest/gtest.h>

#include "domain/paths.h"
#include "support/app_harness.h"
#include "support/first_release_reader.h"
#include "support/fixture_tree.h"

namespace quillbay::app {
namespace {

using testing::AppHarness;
using testing::Json;

// Reclaims one JavaScript dependency folder, one Rust build output and one pip cache. It then
// reads the data file with the first release's reader and reloads it with this release.
TEST(HistoryCompatibility, AFileWrittenAfterReclaimingBuildOutputsAndCachesKeepsWhatTheFirstReleaseReads) {
  AppHarness h;
  const std::string root = h.dir / "root";
  const std::string node_modules = testing::make_js_project(root + "/web", 3000, "package-lock.json");
  const std::string target = testing::make_rust_project(root + "/app", 2000);
  const std::string pip = testing::make_tool_cache(h.home + "/.cache/pip", 1000, "http-v2/");
  h.ok("add_scan_root", {{"path", root}});
  h.ok("set_preferences", {{"preferences", {{"theme", "dark"}}}});
  const Json results = h.scan();

  std::vector<std::string> ids;
  std::string node_modules_id;
  // Keeps only the three fixture folders from the scan results, matched by path, and notes which
  // one is the node_modules item.
  for (const Json& item : results["items"]) {
    const std::string path = item["path"];
    if (!domain::paths_equal(path, node_modules) && !domain::paths_equal(path, target) &&
        !domain::paths_equal(path, pip)) {
      continue;
    }
    ids.push_back(item["id"]);
    if (item["category"] == "nodeModules") node_modules_id = item["id"];
  }
  ASSERT_EQ(ids.size(), 3u) << results.dump();
  const Json outcome = h.ok("reclaim_items", {{"itemIds", ids}});
  for (const Json& record : outcome["records"]) EXPECT_TRUE(record["success"].get<bool>()) << record;

  // The first release's reader must still parse the file and see the same scan roots and theme.
  const auto old_view = testing::read_as_first_release(testing::read_file(h.data_file));
  ASSERT_TRUE(old_view.has_value()) << testing::read_file(h.data_file);
  EXPECT_EQ(old_view->scan_roots, h.ok("get_settings")["scanRoots"].get<std::vector<std::string>>());
  EXPECT_EQ(old_view->theme, "dark");
  // Of the three records, the old reader is expected to list only the node_modules one among its
  // history ids.
  EXPECT_EQ(old_view->history_ids, std::vector<std::string>{node_modules_id});

  // This release keeps all three across a restart.
  h.restart();
  // Each with the kind its item had at the reclaim; node_modules has none.
  std::multiset<std::string> categories_and_kinds;
  for (const Json& record : h.ok("get_reclaim_history")) {
    // A record with no kind counts as "-", so node_modules shows as "nodeModules -".
    categories_and_kinds.insert(record["category"].get<std::string>() + " " + record.value("kind", "-"));
  }
  EXPECT_EQ(categories_and_kinds,
            (std::multiset<std::string>{"buildOutput cargo", "nodeModules -", "toolCache pip-cache"}));
}

}  // namespace
}  // namespace quillbay::app
