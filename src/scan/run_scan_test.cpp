/*
 * Tests run_scan end to end on temporary folder trees. Each test builds projects, DerivedData
 * folders, archives or tool caches, runs a scan into a RecordingSink, and checks the items,
 * counters and recorded progress events. The expected values come either from running the single
 * scanners alone or from ExpectedEvents, which rebuilds the running counters. Tests that need
 * folders the scan cannot read chmod them to 0 and scan inside run_unprivileged, which returns a
 * string summary to compare.
 */
#include "scan/run_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "posix/clock.h"
#include "scanners/project_walk.h"
#include "scanners/xcode.h"
#include "support/fixture_tree.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quillbay::scan {
namespace {

using domain::Json;
using testing::TempDir;

// Every expected progress event and output carries this id, so each run, including those that
// build ScanInputs directly, must pass it.
constexpr std::uint64_t kScanId = 9;
// Lives at namespace scope so it outlives every run, as ScanInputs requires of `cancel`, and is
// never raised.
std::atomic<bool> never{false};

// Passes an empty tool environment and no disabled groups, so every kind is looked for and caches
// are looked for at their home defaults.
ScanOutput run(const std::vector<std::string>& roots, const std::string& home, testing::RecordingSink& sink,
               const std::atomic<bool>& cancel = never) {
  return run_scan(ScanInputs{kScanId, roots, home, cancel, sink, {}, {}});
}

// The key currentPath is added only when a path is given, so phase events without a root lack it;
// later tests use that to tell root and item events apart.
Json progress(std::string_view phase, std::uint64_t items, std::uint64_t bytes,
              std::optional<std::string> path = std::nullopt) {
  Json json = {{"scanId", kScanId}, {"phase", phase}, {"itemsDiscovered", items}, {"bytesDiscovered", bytes}};
  if (path) json["currentPath"] = *path;
  return json;
}

// Builds the events a run must have sent for `items`: each root's event
// before its items, the Xcode phase events before theirs, running counters.
class ExpectedEvents {
 public:
  // A phase event repeats the running counters without adding to them: after items of 10 and 20
  // bytes, the next phase event shows 2 items and 30 bytes.
  void phase(std::string_view name, std::optional<std::string> path = std::nullopt) {
    events_.push_back(progress(name, items_, bytes_, std::move(path)));
  }
  // Counts the item before recording it, so the first item's event already shows 1 item, its own
  // size and its path.
  void item(std::string_view name, const domain::ScanItem& item) {
    ++items_;
    bytes_ += item.size_bytes;
    events_.push_back(progress(name, items_, bytes_, item.path));
  }
  const std::vector<Json>& events() const { return events_; }

 private:
  std::vector<Json> events_;
  std::uint64_t items_ = 0;
  std::uint64_t bytes_ = 0;
};

// A scan root with two projects and a home with two DerivedData folders
// and two archives (one in a group folder).
struct Fixture {
  // Declared first because members are initialized in declaration order, and root and home are
  // built from it.
  TempDir dir;
  std::string root = dir / "root";
  std::string home = dir / "home";
  Fixture() {
    testing::make_js_project(root + "/shop", 3000, "yarn.lock");
    testing::make_js_project(root + "/blog", 5000);
    testing::make_derived_data(home, "Shop-abcdefghijkl", 7000);
    testing::make_derived_data(home, "Blog-abcdefghijkl", 2000);
    testing::make_archive(home, "2024-05-01/Shop.xcarchive", 1000);
    testing::make_archive(home, "Blog.xcarchive", 4000);
  }
};

std::uint64_t total_bytes(const std::vector<domain::ScanItem>& items) {
  std::uint64_t total = 0;
  for (const auto& item : items) total += item.size_bytes;
  return total;
}

// The run must give exactly what each scanner gives alone, phase after phase; this fixture has no
// tool caches, so that phase sends only its start event.
TEST(RunScan, RunsThePhasesInOrderWithTheirEvents) {
  Fixture fixture;
  testing::RecordingSink sink;
  const std::uint64_t before = posix::now_ms();
  const ScanOutput output = run({fixture.root}, fixture.home, sink);
  const std::uint64_t after = posix::now_ms();

  // Each phase gives what its scanner gives on its own, in the same order.
  testing::RecordingSink unused;
  // A scratch context with its own sink keeps the direct scanner runs from adding events to
  // `sink`.
  scanners::ProgressContext scratch(0, unused, never);
  const auto js = scanners::project_walk::scan_items(fixture.root, never, scratch).items;
  const auto derived = scanners::xcode::scan_derived_data(fixture.home, never, scratch).items;
  const auto archives = scanners::xcode::scan_archives(fixture.home, never, [](const domain::ScanItem&) {}).items;
  ASSERT_EQ(js.size(), 2u);
  ASSERT_EQ(derived.size(), 2u);
  ASSERT_EQ(archives.size(), 2u);
  std::vector<domain::ScanItem> expected_items = js;
  expected_items.insert(expected_items.end(), derived.begin(), derived.end());
  expected_items.insert(expected_items.end(), archives.begin(), archives.end());
  EXPECT_EQ(output.items, expected_items);

  ExpectedEvents expected;
  expected.phase("Scanning JavaScript projects", fixture.root);
  for (const auto& item : js) expected.item("Scanning JavaScript projects", item);
  expected.phase("Scanning Xcode DerivedData");
  for (const auto& item : derived) expected.item("Scanning Xcode DerivedData", item);
  expected.phase("Scanning Xcode Archives");
  for (const auto& item : archives) expected.item("Scanning Xcode Archives", item);
  expected.phase("Scanning tool caches");
  EXPECT_EQ(sink.progress(), expected.events());
  // Equal sizes show that the run sent nothing but progress events.
  EXPECT_EQ(sink.events().size(), expected.events().size());

  EXPECT_EQ(output.scan_id, kScanId);
  EXPECT_EQ(output.inaccessible_count, 0u);
  EXPECT_FALSE(output.cancelled);
  // The run's timestamps must fall between the two clock readings taken around it.
  EXPECT_LE(before, output.started_at_ms);
  EXPECT_LE(output.started_at_ms, output.finished_at_ms);
  EXPECT_LE(output.finished_at_ms, after);
}

// Runs both root orders, since the first root in order decides which copy of a shared folder is
// kept.
TEST(RunScan, OverlappingRootsGiveEachNodeModulesOnce) {
  Fixture fixture;
  const std::string inner = fixture.root + "/work";
  testing::make_js_project(inner + "/api", 6000);
  testing::make_js_project(inner + "/tools/cli", 2000);
  const std::vector<std::vector<std::string>> orders = {{fixture.root, inner}, {inner, fixture.root}};
  for (const auto& roots : orders) {
    SCOPED_TRACE(roots.front());
    testing::RecordingSink sink;
    const ScanOutput output = run(roots, fixture.home, sink);

    std::set<std::string> node_modules;
    for (const auto& item : output.items) {
      if (item.category == domain::ScanCategory::NodeModules) node_modules.insert(item.path);
    }
    EXPECT_EQ(node_modules,
              (std::set<std::string>{fixture.root + "/shop/node_modules", fixture.root + "/blog/node_modules",
                                     inner + "/api/node_modules", inner + "/tools/cli/node_modules"}));
    // Four node_modules, two DerivedData folders and two archives: the inner projects reached
    // again from the outer root are not repeated.
    EXPECT_EQ(output.items.size(), 4u + 2u + 2u);
    // The first root in order keeps the items both reach.
    EXPECT_TRUE(output.items[0].path.starts_with(roots.front() + "/"));

    const auto events = sink.progress();
    ASSERT_FALSE(events.empty());
    // The last counters equal the kept items, so the repeats found by the second root were never
    // counted.
    EXPECT_EQ(events.back()["itemsDiscovered"], output.items.size());
    EXPECT_EQ(events.back()["bytesDiscovered"], total_bytes(output.items));
    const auto derived_phase =
        std::ranges::find(events, Json("Scanning Xcode DerivedData"), [](const Json& e) { return e["phase"]; });
    ASSERT_NE(derived_phase, events.end());
    const std::vector<domain::ScanItem> js(output.items.begin(), output.items.begin() + 4);
    // At the DerivedData phase event only the four project items are counted, so nothing was added
    // for the repeats.
    EXPECT_EQ((*derived_phase)["itemsDiscovered"], 4u);
    EXPECT_EQ((*derived_phase)["bytesDiscovered"], total_bytes(js));
  }
}

// All three roots give NotFound: opening the link with O_NOFOLLOW fails with ELOOP, the regular
// file with ENOTDIR and the missing path with ENOENT.
TEST(RunScan, UnusableRootsCountAsInaccessibleAndSendNoEvent) {
  Fixture fixture;
  testing::make_js_project(fixture.dir / "elsewhere/linked", 1000);
  testing::make_symlink(fixture.dir / "elsewhere", fixture.dir / "link");
  testing::write_file(fixture.dir / "file", "x");
  const std::vector<std::string> roots = {fixture.dir / "link", fixture.dir / "missing", fixture.dir / "file",
                                          fixture.root};
  testing::RecordingSink sink;
  // A home that does not exist leaves the Xcode and cache phases empty, so only the usable root's
  // items remain.
  const ScanOutput output = run(roots, fixture.dir / "no-home", sink);

  EXPECT_EQ(output.inaccessible_count, 3u);
  using domain::RootProblem;
  EXPECT_EQ(output.unusable_roots, (std::vector<domain::UnusableRoot>{{fixture.dir / "link", RootProblem::NotFound},
                                                                      {fixture.dir / "missing", RootProblem::NotFound},
                                                                      {fixture.dir / "file", RootProblem::NotFound}}));
  std::vector<Json> root_events;
  for (const Json& event : sink.progress()) {
    // Events with a path that does not end in node_modules are root announcements; only the usable
    // root's, with zero counters, may appear.
    if (event.contains("currentPath") && !event["currentPath"].get<std::string>().ends_with("node_modules")) {
      root_events.push_back(event);
    }
  }
  EXPECT_EQ(root_events, std::vector<Json>{progress("Scanning JavaScript projects", 0, 0, fixture.root)});
  ASSERT_EQ(output.items.size(), 2u);
  for (const auto& item : output.items) EXPECT_TRUE(item.path.starts_with(fixture.root + "/"));
}

TEST(RunScan, ARootThatCannotBeListedCountsOnceAndSendsNoEvent) {
  Fixture fixture;
  testing::make_js_project(fixture.dir / "locked/app", 1000);
  // Mode 0 makes opening the root fail with EACCES, which gives CannotRead; the scan runs
  // unprivileged because a privileged process may still open it.
  ASSERT_EQ(::chmod((fixture.dir / "locked").c_str(), 0), 0);
  const std::string answer = testing::run_unprivileged([&] {
    testing::RecordingSink sink;
    const ScanOutput output = run({fixture.dir / "locked"}, fixture.dir / "no-home", sink);
    std::string text = std::to_string(output.inaccessible_count) + " " + std::to_string(output.items.size());
    for (const Json& event : sink.progress()) {
      if (event.contains("currentPath")) text += " " + event["currentPath"].get<std::string>();
    }
    return text;
  });
  // One inaccessible root, no items and no event with a path: the root was skipped before any
  // announcement.
  EXPECT_EQ(answer, "1 0");
}

TEST(RunScan, RootWhosePathIsNotUtf8IsScannedWithoutItsEvent) {
  Fixture fixture;
  const std::string bad_root = fixture.dir / "roots\xff";
  testing::make_js_project(bad_root + "/p", 1000);
  testing::RecordingSink sink;
  const ScanOutput output = run({bad_root, fixture.root}, fixture.dir / "no-home", sink);
  // Its project cannot be written out: skipped and counted.
  EXPECT_EQ(output.inaccessible_count, 1u);
  EXPECT_EQ(output.items.size(), 2u);
  // The first recorded event is the second root's, so the first root sent no announcement of its
  // own.
  EXPECT_EQ(sink.progress().front(), progress("Scanning JavaScript projects", 0, 0, fixture.root));
}

// Without roots only the Xcode phases and the tool cache phase run.
TEST(RunScan, WithoutRootsRunsBothXcodePhases) {
  TempDir dir;
  const std::string home = dir / "home";
  testing::make_derived_data(home, "App-abcdefghij", 3000);
  testing::make_derived_data(home, "bad\xff-abcdefghij", 3000);
  testing::make_archive(home, "App.xcarchive", 2000);
  testing::RecordingSink sink;
  const ScanOutput output = run({}, home, sink);

  ASSERT_EQ(output.items.size(), 2u);
  ExpectedEvents expected;
  expected.phase("Scanning Xcode DerivedData");
  expected.item("Scanning Xcode DerivedData", output.items[0]);
  expected.phase("Scanning Xcode Archives");
  expected.item("Scanning Xcode Archives", output.items[1]);
  expected.phase("Scanning tool caches");
  EXPECT_EQ(sink.progress(), expected.events());
  // The DerivedData folder whose name is not UTF-8 is not an item but counts as one inaccessible
  // place.
  EXPECT_EQ(output.inaccessible_count, 1u);
  EXPECT_FALSE(output.cancelled);

  testing::RecordingSink empty_home_sink;
  const ScanOutput empty = run({}, dir / "nobody-home", empty_home_sink);
  EXPECT_TRUE(empty.items.empty());
  // With no home folder each later phase still sends its start event, all with zero counters.
  EXPECT_EQ(empty_home_sink.progress(),
            (std::vector<Json>{progress("Scanning Xcode DerivedData", 0, 0), progress("Scanning Xcode Archives", 0, 0),
                               progress("Scanning tool caches", 0, 0)}));
}

TEST(RunScan, CancellingKeepsWhatWasMeasuredAndStartsNothingElse) {
  Fixture fixture;
  const std::string second_root = fixture.dir / "second";
  testing::make_js_project(second_root + "/site", 1000);
  const std::vector<std::string> roots = {fixture.root, second_root};

  // Uncancelled, the events are: 1 first root, 2-3 its items, 4 second
  // root, 5 its item, 6 DerivedData, 7-8 its items, 9 Archives, 10-11 its
  // items, 12 tool caches.
  testing::RecordingSink full_sink;
  const ScanOutput full = run(roots, fixture.home, full_sink);
  // Twelve events and 7 items: 3 project, 2 DerivedData and 2 archive items.
  ASSERT_EQ(full_sink.events().size(), 12u);
  ASSERT_EQ(full.items.size(), 7u);

  // Each case raises the flag as the given event is recorded. Raising it on event 7, the first
  // DerivedData item, keeps the three project items plus that folder, 4 in all, and exactly 7
  // events.
  const struct {
    std::size_t raised_on_event;
    std::size_t items_kept;
    const char* when;
  } cases[] = {
      {1, 0, "in the first root's walk"},
      {2, 1, "while sizing the first root"},
      {3, 2, "after the first root's last item"},
      {4, 2, "in the second root's walk"},
      {5, 3, "after the JavaScript phase's last item"},
      {6, 3, "at the start of the DerivedData phase"},
      {7, 4, "between DerivedData folders"},
      {9, 5, "at the start of the Archives phase"},
      {10, 6, "between archives"},
      {11, 7, "after the last archive"},
      {12, 7, "at the start of the tool caches phase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    std::atomic<bool> cancel{false};
    testing::RecordingSink sink;
    sink.raise_on_event(c.raised_on_event, cancel);
    const ScanOutput output = run(roots, fixture.home, sink, cancel);
    EXPECT_TRUE(output.cancelled);
    // Whatever the case, the kept items are the first items of the uncancelled run.
    EXPECT_EQ(output.items, std::vector<domain::ScanItem>(
                                full.items.begin(), full.items.begin() + static_cast<std::ptrdiff_t>(c.items_kept)));
    // Nothing is announced after the flag was raised.
    const auto full_events = full_sink.progress();
    EXPECT_EQ(sink.progress(), std::vector<Json>(full_events.begin(),
                                                 full_events.begin() + static_cast<std::ptrdiff_t>(c.raised_on_event)));
  }
}

// The home folder is both scan root and home, so the project walk runs first and the tool caches
// after it.
TEST(RunScan, ToolCachesComeLastAndAnItemInsideAnotherIsDropped) {
  TempDir dir;
  const std::string home = dir / "home";
  // The home folder is a scan root, and a Rust project sits in Go's module
  // cache: the cache keeps it, so its bytes are not counted twice.
  const std::string mod_cache = home + "/go/pkg/mod";
  testing::make_rust_project(mod_cache + "/example.com/tool@v1", 4000);
  testing::make_dirs(mod_cache + "/cache/download");
  const std::string app_target = testing::make_rust_project(home + "/src/app", 3000);
  const std::string pip = testing::make_tool_cache(home + "/.cache/pip", 2000, "http/");
  testing::RecordingSink sink;
  const ScanOutput output = run_scan(ScanInputs{kScanId, {home}, home, never, sink, {}, {}});

  std::vector<std::string> paths;
  for (const auto& item : output.items) paths.push_back(item.path);
  // The Rust target inside Go's module cache is missing: the cache that holds it replaced it when
  // nested items were dropped.
  EXPECT_EQ(paths, (std::vector<std::string>{app_target, pip, mod_cache}));
  // The Rust project inside the cache was counted when found; the cache
  // takes its place, so no counter ever goes back and the last event, the
  // cache's own, shows what was kept.
  const auto events = sink.progress();
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_GE(events[i]["itemsDiscovered"], events[i - 1]["itemsDiscovered"]) << events[i];
    EXPECT_GE(events[i]["bytesDiscovered"], events[i - 1]["bytesDiscovered"]) << events[i];
  }
  // Three items and the bytes of exactly the kept items, although four items were found along the
  // way.
  EXPECT_EQ(events.back(), progress("Scanning tool caches", 3, total_bytes(output.items), mod_cache));

  // Cancelled as the cache is announced: nothing follows.
  std::atomic<bool> cancel{false};
  testing::RecordingSink cancelled_sink;
  // Raising on the last event, the cache's own, leaves the recorded events identical: nothing was
  // sent after it.
  cancelled_sink.raise_on_event(events.size(), cancel);
  const ScanOutput cancelled = run_scan(ScanInputs{kScanId, {home}, home, cancel, cancelled_sink, {}, {}});
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled_sink.progress(), events);

  // Turned-off groups are not looked for, in either phase.
  testing::RecordingSink quiet;
  const ScanOutput without =
      run_scan(ScanInputs{kScanId, {home}, home, never, quiet, {}, std::vector<std::string>{"rust", "go"}});
  ASSERT_EQ(without.items.size(), 1u);
  EXPECT_EQ(without.items[0].path, pip);

  // A cache moved by the tool's variable is found there instead.
  const std::string moved = testing::make_tool_cache(dir / "xdg/pip", 1000, "wheels/");
  testing::RecordingSink moved_sink;
  // With no roots and "go" off, only pip can be found; it is found under the variable's folder and
  // not at the one in home.
  domain::ToolEnvironment environment{{{"XDG_CACHE_HOME", dir / "xdg"}}};
  const ScanOutput elsewhere =
      run_scan(ScanInputs{kScanId, {}, home, never, moved_sink, environment, std::vector<std::string>{"go"}});
  ASSERT_EQ(elsewhere.items.size(), 1u);
  EXPECT_EQ(elsewhere.items[0].path, moved);
}

// Both roots reach the same node_modules, and each walk meets the locked folder inside it.
TEST(RunScan, UnreadableEntriesOfDiscardedDuplicatesStillCount) {
  TempDir dir;
  const std::string root = dir / "root";
  const std::string node_modules = testing::make_js_project(root + "/inner/p", 1000);
  testing::make_dirs(node_modules + "/locked");
  ASSERT_EQ(::chmod((node_modules + "/locked").c_str(), 0), 0);
  const std::string answer = testing::run_unprivileged([&] {
    testing::RecordingSink sink;
    const ScanOutput output = run({root, root + "/inner"}, dir / "home", sink);
    return std::to_string(output.items.size()) + "|" + std::to_string(output.inaccessible_count);
  });
  // One item kept but 2 unreadable places: the unreadable count of the dropped repeat is still
  // added.
  EXPECT_EQ(answer, "1|2");
}

// Both roots give CannotRead: the locked root fails with EACCES, and so does the inner folder,
// because its parent cannot be searched; neither gives ENOENT, so neither is NotFound.
TEST(RunScan, RootThatCannotBeOpenedIsNamedAsUnreadable) {
  TempDir dir;
  const std::string locked = dir / "locked";
  const std::string behind = dir / "closed";
  testing::make_js_project(locked + "/p", 1000);
  testing::make_dirs(behind + "/inner");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(::chmod(behind.c_str(), 0), 0);  // its inner folder cannot even be looked at
  const std::string answer = testing::run_unprivileged([&] {
    testing::RecordingSink sink;
    const ScanOutput output = run({locked, behind + "/inner"}, dir / "home", sink);
    std::string text = std::to_string(output.inaccessible_count);
    for (const auto& root : output.unusable_roots) {
      text += "|" + root.path + (root.problem == domain::RootProblem::CannotRead ? " cannot read" : " not found");
    }
    return text;
  });
  EXPECT_EQ(answer, "2|" + locked + " cannot read|" + behind + "/inner cannot read");
}

}  // namespace
}  // namespace quillbay::scan
