/*
 * Tests project_walk::scan_items against real folder trees built in a TempDir. They cover which
 * folders count as JavaScript projects, where and how deep the walk goes, and the order of items
 * and their progress events. They also check where each item's name, lockfile flag, hint and
 * activity time come from. The scan helpers wrap scan_items in a ProgressContext over a
 * RecordingSink, using the default selection and kept folders. Table-driven tests loop over cases
 * under SCOPED_TRACE, and each case builds a fresh tree, so one case's files never reach another.
 */
#include "scanners/project_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "domain/item_id.h"
#include "scanners/manifest_names.h"
#include "support/fixture_tree.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "walk/walk.h"

namespace quillbay::scanners::project_walk {
namespace {

using domain::Json;
using testing::TempDir;

// The hint expected when a lockfile is found; JsLockfile compares each case against this text or
// the next one.
constexpr std::string_view kWithLockfileHint =
    "Run your package manager's install command (npm install, pnpm install, or yarn) in the "
    "project directory. The lockfile will restore the exact versions.";
constexpr std::string_view kWithoutLockfileHint =
    "Run your package manager's install command in the project directory. No lockfile was "
    "found, so resolved versions may differ slightly.";

std::atomic<bool> never{false};

// The same cancel flag goes to both the context and scan_items, so a raised flag would stop both
// the events and the walk.
ScannerOutput scan(const std::string& root, testing::RecordingSink& sink, const std::atomic<bool>& cancel = never) {
  ProgressContext progress(7, sink, cancel);
  return scan_items(root, cancel, progress);
}

// For tests that do not look at events; the sink lives only for this call.
ScannerOutput scan(const std::string& root) {
  testing::RecordingSink sink;
  return scan(root, sink);
}

// The items' paths relative to `root`, in item order.
std::vector<std::string> relative_paths(const ScannerOutput& output, const std::string& root) {
  std::vector<std::string> paths;
  // This assumes every item path starts with the root followed by "/". For root "/t/root" and item
  // "/t/root/web/node_modules" it gives "web/node_modules", and for a root that is itself a
  // project it gives "node_modules".
  for (const auto& item : output.items) paths.push_back(item.path.substr(root.size() + 1));
  return paths;
}

// For cases where walk order does not matter, only which items were found.
std::set<std::string> relative_path_set(const ScannerOutput& output, const std::string& root) {
  const auto paths = relative_paths(output, root);
  return {paths.begin(), paths.end()};
}

// nested_folder(3) gives "/d1/d2/d3", one level of depth per component below the folder it is
// appended to.
std::string nested_folder(int depth) {
  std::string path;
  for (int level = 1; level <= depth; ++level) path += "/d" + std::to_string(level);
  return path;
}

TEST(ProjectWalk, BuildsTheItemAndItsEvent) {
  // What every scanner's item holds is checked in scanner_contract_test.cpp;
  // here, what the JavaScript scanner's own rules give.
  TempDir dir;
  const std::string root = dir / "root";
  const std::string node_modules =
      testing::make_js_project(root + "/web", 20000, "yarn.lock", R"({"name": "web-app"})");
  testing::write_file_of_size(node_modules + "/left-pad/index.js", 5000);
  for (const char* own : {"/web/package.json", "/web/yarn.lock"}) testing::set_mtime(root + own, 1600000000, 0);
  // The folder's own time is the newest, so last_modified_ms is 1700000000 × 1000 + 250000000 ns /
  // 1000000 = 1700000000250.
  testing::set_mtime(root + "/web", 1700000000, 250000000);

  const ScannerOutput output = scan(root);

  ASSERT_EQ(output.items.size(), 1u);
  const domain::ScanItem& item = output.items[0];
  // The id is derived from the category and the node_modules path, not from the project folder.
  EXPECT_EQ(item.id, domain::item_id(domain::ScanCategory::NodeModules, node_modules));
  EXPECT_EQ(item.name, "web-app");
  EXPECT_EQ(item.project_path, root + "/web");
  // The expected size comes from a fresh dir_size of the same folder, so the check holds on any
  // file system's allocation.
  EXPECT_EQ(item.size_bytes, walk::dir_size(node_modules, never).bytes);
  EXPECT_EQ(item.last_modified_ms, 1700000000250u);
  EXPECT_EQ(item.safety, domain::SafetyLevel::SafeToRegenerate);
  EXPECT_EQ(item.explanation,
            "Installed dependencies. Generated files that can be recreated when you build the "
            "project again.");
  EXPECT_EQ(item.regenerate_hint, kWithLockfileHint);
  EXPECT_EQ(item.has_lockfile, true);
  EXPECT_EQ(item.kind, std::nullopt);
}

TEST(ProjectWalk, FindsOnlyRealProjectsOutsidePrunedAndHiddenFolders) {
  struct Case {
    std::string label;
    std::function<void(const std::string& root, const std::string& outside)> build;
    // The node_modules paths expected, as a set, so walk order is ignored.
    std::set<std::string> found;  // node_modules paths relative to the root
  };
  const auto project = [](const std::string& folder) { testing::make_js_project(folder, 100); };
  std::vector<Case> cases = {
      {"package.json without node_modules",
       [](const std::string& root, const std::string&) { testing::write_file(root + "/p/package.json", "{}"); },
       {}},
      {"node_modules without package.json",
       [](const std::string& root, const std::string&) { testing::make_dirs(root + "/p/node_modules"); },
       {}},
      {"node_modules is a link to a folder",
       [](const std::string& root, const std::string& outside) {
         testing::make_dirs(outside + "/real_modules");
         testing::write_file(root + "/p/package.json", "{}");
         // A linked node_modules fails the project test because it is examined without following
         // the link.
         testing::make_symlink(outside + "/real_modules", root + "/p/node_modules");
       },
       {}},
      {"package.json is a link to a file",
       [](const std::string& root, const std::string& outside) {
         testing::write_file(outside + "/package.json", "{}");
         testing::make_dirs(root + "/p/node_modules");
         testing::make_symlink(outside + "/package.json", root + "/p/package.json");
       },
       {}},
      {"package.json is a folder",
       [](const std::string& root, const std::string&) {
         testing::make_dirs(root + "/p/node_modules");
         testing::make_dirs(root + "/p/package.json");
       },
       {}},
      {"the root itself is a project",
       [&](const std::string& root, const std::string&) { project(root); },
       {"node_modules"}},
      {"projects nested in projects, but not inside node_modules",
       [&](const std::string& root, const std::string&) {
         project(root + "/app");
         project(root + "/app/packages/ui");
         // The project under app/node_modules is never found because the walk does not enter
         // node_modules; packages/ui, nested in the app project, is found.
         project(root + "/app/node_modules/dep");
       },
       {"app/node_modules", "app/packages/ui/node_modules"}},
      {"a linked folder is not followed",
       [&](const std::string& root, const std::string& outside) {
         project(outside + "/linked");
         testing::make_symlink(outside + "/linked", root + "/link");
       },
       {}},
      {"hidden folders are skipped",
       [&](const std::string& root, const std::string&) {
         project(root + "/.config/p");
         project(root + "/.p");
         // "visible.d" contains a dot but does not begin with one, so it is walked.
         project(root + "/visible.d/p");
       },
       {"visible.d/p/node_modules"}},
      {"names that differ from a pruned name in case are searched",
       [&](const std::string& root, const std::string&) {
         // Pruned names are compared case-sensitively, so each of these variants is searched.
         for (const char* name : {"Build", "DIST", "library", "Vendor", "Target", "pods"}) {
           project(root + "/" + name + "/p");
         }
       },
       {"Build/p/node_modules", "DIST/p/node_modules", "library/p/node_modules", "Vendor/p/node_modules",
        "Target/p/node_modules", "pods/p/node_modules"}},
  };
  // Each pruned name gets a case in which a project sits at the pruned folder and inside it, and
  // neither is found. The empty "keep" folder gives the root something else to list.
  for (const char* pruned : {"node_modules", "dist", "Pods", "out", "build", "vendor", ".Trash", "target", "Library",
                             "coverage", "bower_components"}) {
    cases.push_back({std::string("pruned ") + pruned,
                     [&project, pruned](const std::string& root, const std::string&) {
                       project(root + "/" + pruned);
                       project(root + "/" + pruned + "/inner");
                       testing::make_dirs(root + "/keep");
                     },
                     {}});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string root = dir / "root";
    testing::make_dirs(root);
    // "outside" lies beside the root, so links made by a case can point out of the walked tree.
    testing::make_dirs(dir / "outside");
    c.build(root, dir / "outside");
    EXPECT_EQ(relative_path_set(scan(root), root), c.found);
  }
}

TEST(ProjectWalk, TestsFoldersDownToDepthSixteen) {
  TempDir dir;
  const std::string root = dir / "root";
  // The depth-16 project's parent, at depth 15, is still listed, so the project is found. The
  // depth-17 project's parent, at depth 16, is tested but never listed.
  testing::make_js_project(root + "/a" + nested_folder(15), 100);  // depth 16
  testing::make_js_project(root + "/b" + nested_folder(16), 100);  // depth 17
  EXPECT_EQ(relative_paths(scan(root), root), std::vector<std::string>{"a" + nested_folder(15) + "/node_modules"});
}

TEST(ProjectWalk, DoesNotFollowARootThatIsALink) {
  TempDir dir;
  testing::make_js_project(dir / "real", 100);
  testing::make_symlink(dir / "real", dir / "link");
  // A root that is a link gives no items, and so does a root that does not exist.
  EXPECT_TRUE(scan(dir / "link").items.empty());
  EXPECT_TRUE(scan(dir / "missing").items.empty());
}

TEST(ProjectWalk, ComeInWalkOrderWithRunningCounters) {
  TempDir dir;
  const std::string root = dir / "root";
  testing::make_js_project(root, 1000);
  for (const char* name : {"alpha", "beta", "gamma", "delta"}) {
    testing::make_js_project(root + "/" + name, 3000);
  }
  testing::make_js_project(root + "/beta/inner", 7000);

  // The root first; then its subfolders, the last listed first, each
  // before the folders below it.
  std::vector<std::string> expected = {"node_modules"};
  // Children are pushed in listing order and the last one is popped first, so the expected order
  // is the listing reversed. beta/inner follows beta directly because the walk is depth-first.
  auto children = testing::listing_order(root);
  std::ranges::reverse(children);
  for (const std::string& child : children) {
    // These are the root's own project entries, not subfolders holding projects.
    if (child == "node_modules" || child == "package.json") continue;
    expected.push_back(child + "/node_modules");
    if (child == "beta") expected.push_back("beta/inner/node_modules");
  }

  testing::RecordingSink sink;
  const ScannerOutput output = scan(root, sink);
  EXPECT_EQ(relative_paths(output, root), expected);

  const auto events = sink.progress();
  ASSERT_EQ(events.size(), output.items.size());
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    bytes += output.items[i].size_bytes;
    EXPECT_EQ(events[i]["currentPath"], output.items[i].path);
    // No item lies inside another here, so the counters are plain running totals: i + 1 items and
    // the sum of the sizes so far.
    EXPECT_EQ(events[i]["itemsDiscovered"], i + 1);
    EXPECT_EQ(events[i]["bytesDiscovered"], bytes);
  }
}

// A string name that is not all white space is kept exactly, including a zero-width space. A name
// that is blank (tab and Unicode spaces included), empty, not a string, or missing falls back to
// the folder name "my folder". So do a top level that is not an object, text that is not JSON,
// Latin-1 bytes, and nesting 50000 levels deep.
TEST(JsProjectName, ComesFromPackageJsonOrFallsBackToTheFolder) {
  const struct {
    std::string package_json;
    std::string name;
  } cases[] = {
      {R"({"name": "shop"})", "shop"},
      {R"({"name": "  spaced out  "})", "  spaced out  "},
      {R"({"name": "\u200bzero-width"})", "\u200bzero-width"},  // not white space
      {R"({"version": "1.0.0", "name": "@scope/pkg"})", "@scope/pkg"},
      {R"({"name": "   "})", "my folder"},
      {R"({"name": "\u3000\u00a0\t\u2028"})", "my folder"},
      {R"({"name": ""})", "my folder"},
      {R"({"name": 42})", "my folder"},
      {R"({"name": null})", "my folder"},
      {R"({"version": "1.0.0"})", "my folder"},
      {R"(["name"])", "my folder"},
      {R"({"name": "shop",)", "my folder"},
      {"not json at all", "my folder"},
      {"", "my folder"},
      {"{\"name\": \"caf\xe9\"}", "my folder"},  // Latin-1, not UTF-8
      {"{\"deep\":" + std::string(50000, '[') + std::string(50000, ']') + ",\"name\":\"shop\"}", "my folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package_json);
    TempDir dir;
    testing::make_js_project(dir / "root/my folder", 0, {}, c.package_json);
    const ScannerOutput output = scan(dir / "root");
    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].name, c.name);
  }
}

// The fallback ignores a trailing slash, keeps "/" as it is, and replaces the invalid byte with
// U+FFFD, which is "\xef\xbf\xbd" in UTF-8.
TEST(JsProjectName, FallbackIsTheLastComponentAsText) {
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"/home/dev/shop", "shop"},
      {"/home/dev/shop/", "shop"},
      {"relative", "relative"},
      {"/", "/"},
      {"/home/dev/bad\xff", "bad\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_project_name(c.path), c.name) << c.path;
}

// Each of the five names counts when it resolves to a regular file, even through a link. Dangling
// links, folders, links to folders, and other names such as npm-shrinkwrap.json do not count.
TEST(JsLockfile, AnyOfFiveRegularFilesCountsThroughLinks) {
  struct Case {
    std::string label;
    std::function<void(const std::string& project, const std::string& outside)> build;
    bool has_lockfile;
  };
  const auto file = [](std::string name) {
    return
        [name](const std::string& project, const std::string&) { testing::write_file(project + "/" + name, "lock"); };
  };
  const std::vector<Case> cases = {
      {"package-lock.json", file("package-lock.json"), true},
      {"yarn.lock", file("yarn.lock"), true},
      {"pnpm-lock.yaml", file("pnpm-lock.yaml"), true},
      {"bun.lockb", file("bun.lockb"), true},
      {"only bun.lock", file("bun.lock"), true},
      {"none", [](const std::string&, const std::string&) {}, false},
      {"another name", file("npm-shrinkwrap.json"), false},
      {"link to a lockfile",
       [](const std::string& project, const std::string& outside) {
         testing::write_file(outside + "/shared.lock", "lock");
         testing::make_symlink(outside + "/shared.lock", project + "/yarn.lock");
       },
       true},
      {"dangling link",
       [](const std::string& project, const std::string& outside) {
         testing::make_symlink(outside + "/gone.lock", project + "/yarn.lock");
       },
       false},
      {"a folder of that name",
       [](const std::string& project, const std::string&) { testing::make_dirs(project + "/package-lock.json"); },
       false},
      {"link to a folder",
       [](const std::string& project, const std::string& outside) {
         testing::make_dirs(outside + "/lockdir");
         testing::make_symlink(outside + "/lockdir", project + "/pnpm-lock.yaml");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    testing::make_js_project(dir / "root/p", 100);
    testing::make_dirs(dir / "outside");
    c.build(dir / "root/p", dir / "outside");
    const ScannerOutput output = scan(dir / "root");
    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].has_lockfile, c.has_lockfile);
    EXPECT_EQ(output.items[0].regenerate_hint, c.has_lockfile ? kWithLockfileHint : kWithoutLockfileHint);
  }
}

TEST(JsActivityTime, IsTheLatestOwnTimeOfTheProjectAndItsWatchedEntries) {
  // Every entry is first set to kOld, then one is set to kNew plus 987654321 ns. A watched entry
  // then gives kNew × 1000 + 987 ms, the nanoseconds truncated to milliseconds. An unwatched
  // entry, including a file inside src, leaves kOld × 1000.
  constexpr long long kOld = 1600000000;
  constexpr long long kNew = 1700000000;
  const std::string watched[] = {"package.json",   "src",       "package-lock.json", "yarn.lock",
                                 "pnpm-lock.yaml", "bun.lockb", "bun.lock"};
  const struct {
    std::string newest;  // "" for the project folder itself
    std::uint64_t expected;
  } cases[] = {
      {"", kNew * 1000 + 987},
      {"package.json", kNew * 1000 + 987},
      {"src", kNew * 1000 + 987},
      {"package-lock.json", kNew * 1000 + 987},
      {"yarn.lock", kNew * 1000 + 987},
      {"pnpm-lock.yaml", kNew * 1000 + 987},
      {"bun.lockb", kNew * 1000 + 987},
      {"bun.lock", kNew * 1000 + 987},
      // Not watched, so the newest time is ignored.
      {"node_modules", kOld * 1000},
      {"README.md", kOld * 1000},
      {"src/index.js", kOld * 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newest);
    TempDir dir;
    const std::string project = dir / "root/p";
    testing::make_js_project(project, 100);
    for (const std::string& name : watched) {
      // src is created as a folder by writing src/index.js below, not as a file.
      if (name == "src") continue;
      testing::write_file(project + "/" + name, "x");
    }
    testing::write_file(project + "/src/index.js", "x");
    testing::write_file(project + "/README.md", "x");
    for (const std::string_view name :
         {"node_modules", "README.md", "src/index.js", "src", "package.json", "package-lock.json", "yarn.lock",
          "pnpm-lock.yaml", "bun.lockb", "bun.lock", ""}) {
      testing::set_mtime(name.empty() ? project : project + "/" + std::string(name), kOld, 0);
    }
    // This runs after every other time is set, so the chosen entry is the only one newer than
    // kOld.
    testing::set_mtime(c.newest.empty() ? project : project + "/" + c.newest, kNew, 987654321);
    const ScannerOutput output = scan(dir / "root");
    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].last_modified_ms, c.expected);
  }
}

TEST(JsActivityTime, TakesALinksOwnTimeNotItsTargets) {
  TempDir dir;
  const std::string project = dir / "root/p";
  testing::make_js_project(project, 100);
  testing::make_dirs(dir / "elsewhere/src");
  testing::make_symlink(dir / "elsewhere/src", project + "/src");
  testing::set_mtime(dir / "elsewhere/src", 1800000000, 0);
  testing::set_mtime(project + "/src", 1650000000, 5000000);
  for (const std::string& own : {project + "/package.json", project}) {
    testing::set_mtime(own, 1600000000, 0);
  }
  const ScannerOutput output = scan(dir / "root");
  ASSERT_EQ(output.items.size(), 1u);
  // The link's own time is used, not its target's later one: 1650000000 s plus 5000000 ns gives
  // 1650000000005 ms.
  EXPECT_EQ(output.items[0].last_modified_ms, 1650000000005u);
}

TEST(ProjectWalk, UnreadableEntriesMakeTheSizeALowerBound) {
  const struct {
    int locked_folders;
    std::string note;
  } cases[] = {
      {1, "1 entry could not be read, so the size shown is a lower bound."},
      {3, "3 entries could not be read, so the size shown is a lower bound."},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string node_modules = testing::make_js_project(dir / "root/p", 4096);
    for (int i = 0; i < c.locked_folders; ++i) {
      const std::string locked = node_modules + "/locked" + std::to_string(i);
      testing::write_file_of_size(locked + "/hidden.bin", 100000);
      // Mode 0 makes the folder unreadable; the scan runs unprivileged so that this permission
      // applies.
      ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    }
    const std::string answer = testing::run_unprivileged([&] {
      const ScannerOutput output = scan(dir / "root");
      if (output.items.size() != 1) return std::string("items: ") + std::to_string(output.items.size());
      const auto& item = output.items[0];
      return item.access_error.value_or("none") + "|" + std::to_string(output.unreadable) + "|" +
             std::to_string(item.size_bytes);
    });
    // The expected result is the note, one unreadable entry per locked folder, and a size equal to
    // data.bin's allocated bytes alone, so the locked contents add nothing.
    EXPECT_EQ(answer, c.note + "|" + std::to_string(c.locked_folders) + "|" +
                          std::to_string(testing::allocated_bytes(node_modules + "/data.bin")));
  }
}

TEST(ProjectWalk, SkipsProjectsWhosePathIsNotUtf8) {
  TempDir dir;
  const std::string root = dir / "root";
  testing::make_js_project(root + "/bad\xff", 5000);
  // Both projects under "bad\xff" have paths that are not UTF-8 and add one to unreadable each,
  // giving 2. Only the good project yields an item and an event.
  testing::make_js_project(root + "/bad\xff/inner", 5000);
  const std::string good = testing::make_js_project(root + "/good", 5000);
  testing::RecordingSink sink;
  const ScannerOutput output = scan(root, sink);
  ASSERT_EQ(output.items.size(), 1u);
  EXPECT_EQ(output.items[0].path, good);
  EXPECT_EQ(output.unreadable, 2u);
  ASSERT_EQ(sink.progress().size(), 1u);
  EXPECT_EQ(sink.progress()[0]["bytesDiscovered"], output.items[0].size_bytes);
}

}  // namespace
}  // namespace quillbay::scanners::project_walk
