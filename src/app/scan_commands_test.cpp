/*
 * Drives the scan commands end to end through AppHarness, with Seams swapping in gated, throwing
 * or slow runners and failing thread starters to reach refusal, cancellation, failure and
 * shutdown. A Gate holds a gated runner inside its run, so a test can act while the scan is
 * Running, then open it to let scans finish; sink.wait_for_completion waits for the complete event
 * of a given scan id. PruneTest works on AppState directly, building items with recorded folder
 * identities, then deleting, replacing or relinking folders before pruning.
 */
#include "app/scan_commands.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "domain/item_id.h"
#include "posix/clock.h"
#include "posix/file_system.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/gate.h"

namespace quillbay::app {
namespace {

using testing::AppHarness;
using testing::Json;

// Only the runner is replaced; the other members stay empty and so keep the production steps.
Seams with_runner(ScanRunner runner) {
  Seams seams;
  seams.scan_runner = std::move(runner);
  return seams;
}

// Names in the order the results list them, which is largest first.
std::vector<std::string> names_of(const Json& results) {
  std::vector<std::string> names;
  for (const Json& item : results["items"]) names.push_back(item["name"]);
  return names;
}

TEST(StartScan, RefusesASecondScanAndCountsIdsUp) {
  testing::Gate gate;
  AppHarness h(with_runner(testing::gated_scan_runner(gate)));
  EXPECT_EQ(h.ok("start_scan"), 1);
  // Waiting for arrival makes sure the first scan is inside its runner, and so Running, before the
  // second start is tried.
  gate.wait_for_arrival();
  EXPECT_EQ(h.error("start_scan"), "A scan is already running.");
  // While it runs, the new id is already shown, with no items and a null summary, because
  // start_scan replaced the whole state.
  EXPECT_EQ(h.ok("get_scan_results").dump(), R"({"status":"running","scanId":1,"items":[],"summary":null})");
  gate.open();
  h.sink.wait_for_completion(1);
  // Each later scan takes the next id: 1, then 2, then 3.
  EXPECT_EQ(h.scan()["scanId"], 2);
  EXPECT_EQ(h.scan()["scanId"], 3);
}

TEST(StartScan, AThreadThatCannotStartLeavesTheStateAsItWas) {
  bool fail = false;
  Seams seams;
  // Throws EAGAIN only while fail is set; otherwise the production starter makes the thread.
  seams.thread_starter = [&fail](std::function<void()> work) {
    if (fail) throw std::system_error(EAGAIN, std::generic_category());
    return default_thread_starter()(std::move(work));
  };
  AppHarness h(std::move(seams));
  testing::make_js_project(h.dir / "root/app", 10000);
  h.ok("add_scan_root", {{"path", h.dir / "root"}});
  const Json before = h.scan();
  ASSERT_EQ(before["items"].size(), 1u);

  fail = true;
  // The dispatcher turns the system_error into a message carrying its text.
  EXPECT_EQ(h.error("start_scan"), "Quillbay hit an internal error: Resource temporarily unavailable");
  // The first scan's items and summary are back exactly as they were.
  EXPECT_EQ(h.ok("get_scan_results"), before);
  fail = false;
  // Neither scans nor reclaims are refused afterwards.
  EXPECT_EQ(h.scan()["scanId"], 2);
  // A reclaim is accepted too, so no leftover Running state blocks it.
  const Json reclaimed = h.ok("reclaim_items", {{"itemIds", {h.ok("get_scan_results")["items"][0]["id"]}}});
  EXPECT_EQ(reclaimed["failedCount"], 0) << reclaimed.dump();
  EXPECT_EQ(reclaimed["records"].size(), 1u);
}

TEST(Shutdown, CancelsTheRunningScanAndWaitsForItsThreadToEnd) {
  // Created outside the harness's scope so it can still be checked after the harness is destroyed.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    // This runner spins until the cancel flag is set, so only the harness's shutdown can end it.
    AppHarness h(with_runner([ended](const ScanJob& job, domain::EventSink&) {
      while (!job.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // A scan takes a moment to wind down after it sees the cancel.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ended->store(true);
      scan::ScanOutput output;
      output.scan_id = job.scan_id;
      output.cancelled = true;
      return output;
    }));
    // The scope ends with the scan still running, so destroying the harness must cancel it and
    // join its thread.
    h.ok("start_scan");
  }
  // ended is set after a 300 ms delay, so it is true here only if destruction waited for the
  // thread rather than leaving it running.
  EXPECT_TRUE(ended->load()) << "the scan thread outlived the core";
}

TEST(Dispatcher, AFaultOfAnyTypeInACommandBecomesTheMessage) {
  Seams seams;
  // Throws an int rather than a std::exception, so the dispatcher's catch-all is the one reached.
  seams.thread_starter = [](std::function<void()>) -> std::jthread { throw 42; };
  AppHarness h(std::move(seams));
  EXPECT_EQ(h.error("start_scan"), "Quillbay hit an internal error.");
  // The restored state is the idle one, since no scan had run before.
  EXPECT_EQ(h.ok("get_scan_results")["status"], "idle");
}

TEST(Scan, CompletesWithItemsLargestFirstAndRecordsTheTime) {
  AppHarness h;
  testing::make_js_project(h.dir / "root/small", 10000, "yarn.lock");
  testing::make_js_project(h.dir / "root/large", 90000);
  // These two items are found under the home folder, not under the scan root.
  testing::make_derived_data(h.home, "App-abcdefghij", 50000);
  testing::make_archive(h.home, "Old.xcarchive", 50000);
  h.ok("add_scan_root", {{"path", h.dir / "root"}});
  const std::uint64_t before = posix::now_ms();
  const Json complete = h.scan();

  EXPECT_EQ(complete["status"], "completed");
  EXPECT_EQ(names_of(complete).front(), "large");
  EXPECT_EQ(names_of(complete).back(), "small");
  for (std::size_t i = 1; i < complete["items"].size(); ++i) {
    EXPECT_GE(complete["items"][i - 1]["sizeBytes"], complete["items"][i]["sizeBytes"]);
  }
  // Four items: the two projects, the derived data and the archive.
  EXPECT_EQ(complete["summary"]["itemCount"], 4);
  EXPECT_EQ(complete["summary"]["reviewBytes"], 0);
  EXPECT_EQ(complete, h.ok("get_scan_results"));
  const Json last_scan = h.ok("get_settings")["lastScanMs"];
  ASSERT_TRUE(last_scan.is_number_unsigned());
  // The time is saved when the scan completes, so it is at or after the time read before the scan.
  EXPECT_GE(last_scan.get<std::uint64_t>(), before);
}

TEST(Scan, CancelledScanKeepsItsItemsAndLeavesTheLastScanTime) {
  testing::Gate gate;
  AppHarness h(with_runner(testing::gated_scan_runner(gate)));
  testing::make_js_project(h.dir / "root/app", 10000);
  testing::make_derived_data(h.home, "App-abcdefghij", 50000);
  h.ok("add_scan_root", {{"path", h.dir / "root"}});

  // With nothing running, cancelling succeeds and changes nothing.
  EXPECT_EQ(h.ok("cancel_scan"), Json(nullptr));  // nothing running: no effect
  h.ok("start_scan");
  gate.wait_for_arrival();
  EXPECT_EQ(h.ok("cancel_scan"), Json(nullptr));
  // A repeated cancel of the same scan is harmless.
  EXPECT_EQ(h.ok("cancel_scan"), Json(nullptr));
  const Json complete = h.sink.wait_for_completion(1);
  EXPECT_EQ(complete["status"], "cancelled");
  EXPECT_EQ(complete["summary"]["cancelled"], true);
  // A cancelled scan does not record a last scan time.
  EXPECT_EQ(h.ok("get_settings")["lastScanMs"], Json(nullptr));
  // The next scan is not cancelled by the earlier request.
  gate.open();
  EXPECT_EQ(h.scan()["status"], "completed");
}

TEST(Scan, RootRemovedWhileScanningDropsItsItemsOnly) {
  testing::Gate gate;
  AppHarness h(with_runner(testing::gated_scan_runner(gate)));
  testing::make_js_project(h.dir / "kept/app", 10000);
  testing::make_js_project(h.dir / "dropped/site", 10000);
  testing::make_derived_data(h.home, "App-abcdefghij", 10000);
  h.ok("add_scan_root", {{"path", h.dir / "kept"}});
  h.ok("add_scan_root", {{"path", h.dir / "dropped"}});
  h.ok("start_scan");
  gate.wait_for_arrival();
  // Removed while the run is held, so completion finds the roots changed and sorts the items
  // again.
  h.ok("remove_scan_root", {{"path", h.dir / "dropped"}});
  gate.open();
  const Json complete = h.sink.wait_for_completion(1);
  auto names = names_of(complete);
  std::sort(names.begin(), names.end());
  // "App" comes from the home folder and is kept even though it lies under no root; "site" goes
  // with its removed root.
  EXPECT_EQ(names, (std::vector<std::string>{"App", "app"}));
  EXPECT_EQ(complete["summary"]["itemCount"], 2);
}

TEST(Scan, AFaultInTheRunEndsAsAFailedScanWithAZeroSummary) {
  AppHarness h(with_runner(
      [](const ScanJob&, domain::EventSink&) -> scan::ScanOutput { throw std::runtime_error("disk on fire"); }));
  const std::uint64_t before = posix::now_ms();
  const Json complete = h.scan();
  EXPECT_EQ(complete["status"], "failed");
  EXPECT_EQ(complete["items"], Json::array());
  const Json summary = complete["summary"];
  // A failed scan's start and end times are taken at completion, not from the run.
  EXPECT_GE(summary["startedAtMs"].get<std::uint64_t>(), before);
  EXPECT_GE(summary["finishedAtMs"], summary["startedAtMs"]);
  for (const char* zero :
       {"itemCount", "totalBytes", "safeBytes", "reviewBytes", "highRiskBytes", "inaccessibleCount"}) {
    EXPECT_EQ(summary[zero], 0) << zero;
  }
  EXPECT_EQ(summary["cancelled"], false);
  EXPECT_EQ(h.ok("get_scan_results"), complete);
  EXPECT_EQ(h.ok("get_settings")["lastScanMs"], Json(nullptr));
  // A failed scan is not left Running, so the next start gets id 2.
  EXPECT_EQ(h.ok("start_scan"), 2);  // a failed scan does not block the next
}

TEST(Restart, ForgetsResultsButKeepsTheLastScanTime) {
  AppHarness h;
  testing::make_derived_data(h.home, "App-abcdefghij", 10000);
  h.scan();
  const Json last_scan = h.ok("get_settings")["lastScanMs"];
  h.restart();
  // After a restart the results are back to the idle state with id 0.
  EXPECT_EQ(h.ok("get_scan_results").dump(), R"({"status":"idle","scanId":0,"items":[],"summary":null})");
  EXPECT_EQ(h.ok("get_settings")["lastScanMs"], last_scan);
}

// Pruning works on the state directly: it is reached through reclaims that
// end abnormally, tested with the reclaim command.
class PruneTest : public ::testing::Test {
 protected:
  // Each item is 100 bytes with an id built from its path; the identity is recorded only when
  // requested.
  domain::ScanItem item_at(const std::string& path, bool with_identity = true) {
    domain::ScanItem item;
    item.path = path;
    item.id = domain::item_id(domain::ScanCategory::XcodeDerivedData, path);
    item.size_bytes = 100;
    if (with_identity) {
      const auto identity = posix::dir_identity(path);
      item.path_dev = identity->dev;
      item.path_ino = identity->ino;
    }
    return item;
  }

  testing::TempDir dir;
  AppState state{dir / "quillbay.json", dir.path(), {}};
};

TEST_F(PruneTest, DropsVanishedReplacedAndLinkedFoldersOnly) {
  for (const char* name : {"kept", "deleted", "replaced", "linked", "unrecorded"}) testing::make_dirs(dir / name);
  std::vector<domain::ScanItem> items = {item_at(dir / "kept"), item_at(dir / "deleted"), item_at(dir / "replaced"),
                                         item_at(dir / "linked"), item_at(dir / "unrecorded", false)};
  state.with_scan([&items](ScanState& scan) {
    for (const auto& item : items) scan.items[item.id] = item;
    scan.scan_id = 4;
    scan.summary = domain::ScanSummary{4, 1, 2, 5, 500, 500, 0, 0, true, 7};
  });

  std::filesystem::remove(dir / "deleted");
  testing::make_dirs(dir / "replacement");  // made first, so its inode differs
  std::filesystem::remove(dir / "replaced");
  std::filesystem::rename(dir / "replacement", dir / "replaced");
  std::filesystem::remove(dir / "linked");
  // "linked" now points at "kept", so its path reaches a different folder than the one recorded.
  testing::make_symlink(dir / "kept", dir / "linked");

  prune_missing_scan_items(state, 3);  // an outdated scan id changes nothing
  EXPECT_EQ(state.with_scan([](const ScanState& scan) { return scan.items.size(); }), 5u);

  prune_missing_scan_items(state, 4);
  state.with_scan([this](const ScanState& scan) {
    std::vector<std::string> left;
    for (const auto& [id, item] : scan.items) left.push_back(item.path);
    std::sort(left.begin(), left.end());
    // "unrecorded" stays because it has no identity to compare, and its directory still exists.
    EXPECT_EQ(left, (std::vector<std::string>{dir / "kept", dir / "unrecorded"}));
    // The item count and both byte totals are recomputed from the two 100-byte items left (5 and
    // 500 become 2 and 200); the other fields carry over.
    EXPECT_EQ(*scan.summary, (domain::ScanSummary{4, 1, 2, 2, 200, 200, 0, 0, true, 7}));
  });
}

// An item of several folders (a project's bytecode) stays while one of its
// folders is there, and goes with the last.
TEST_F(PruneTest, AnItemOfSeveralFoldersGoesWithItsLastFolder) {
  // "one" has two part folders and "two" has one; the parent items themselves record no identity.
  for (const char* name : {"one/a", "one/b", "two/a"}) testing::make_dirs(dir / name);
  domain::ScanItem one = item_at(dir / "one", false);
  one.parts = {item_at(dir / "one/a"), item_at(dir / "one/b")};
  domain::ScanItem two = item_at(dir / "two", false);
  two.parts = {item_at(dir / "two/a")};
  state.with_scan([&](ScanState& scan) {
    scan.items[one.id] = one;
    scan.items[two.id] = two;
    scan.scan_id = 4;
  });
  // "one" keeps its part b, while "two" loses its only part.
  std::filesystem::remove(dir / "one/a");
  std::filesystem::remove(dir / "two/a");

  prune_missing_scan_items(state, 4);
  state.with_scan([this](const ScanState& scan) {
    ASSERT_EQ(scan.items.size(), 1u);
    // Only "one" survives, kept by its remaining folder b.
    EXPECT_EQ(scan.items.begin()->second.path, dir / "one");
  });
}

}  // namespace
}  // namespace quillbay::app
