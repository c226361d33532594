/*
 * Checks that resolving item paths never makes readers of the scan results wait. PausedRealpath
 * holds the resolution of one armed path until it is released; the helper then reads the results
 * from another thread and expects an answer within ten seconds. One test holds the resolution
 * during scan completion, the other while a root is removed after a completed scan.
 */
#include "app/scan_completion.h"

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/paused_realpath.h"

namespace quillbay::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::Json;
using testing::PausedRealpath;

// Resolving an item's path is held until `pause` is released; meanwhile
// the results must stay readable, or the front end's thread (and so the
// window) would wait for the file system.
void expect_results_readable_while_held(AppHarness& h, PausedRealpath& pause) {
  // Fails if the held path is not reached within 30 seconds.
  ASSERT_TRUE(pause.wait_for_arrival(30s)) << "the item's path was never resolved";
  // The read runs on its own thread, so a blocked read shows up as a timeout rather than hanging
  // the test.
  auto reading = std::async(std::launch::async, [&h] { return h.call("get_scan_results"); });
  const bool answered = reading.wait_for(10s) == std::future_status::ready;
  // Released before the expectations, so the held thread and the read can always finish even when
  // the read timed out.
  pause.release();
  EXPECT_TRUE(answered) << "reading the results waited for paths to be resolved";
  EXPECT_TRUE(reading.get().has_value());
}

TEST(PathResolution, AtScanCompletionLeavesTheResultsReadable) {
  PausedRealpath pause;
  Seams seams;
  std::string item_path;
  seams.scan_runner = [&](const ScanJob& job, domain::EventSink& events) {
    // A real scan run; only the completion that follows is held.
    auto output = default_scan_runner()(job, events);
    // Armed after the run, so the completion's resolution is the one held.
    pause.arm(item_path);
    return output;
  };
  AppHarness h(std::move(seams));
  testing::make_js_project(h.dir / "root/app", 10000);
  // Set before the scan starts; the runner captures it by reference.
  item_path = (h.dir / "root/app/node_modules");
  h.ok("add_scan_root", {{"path", h.dir / "root"}});

  h.ok("start_scan");
  expect_results_readable_while_held(h, pause);
  const Json complete = h.sink.wait_for_completion(1);
  ASSERT_EQ(complete["items"].size(), 1u);
  EXPECT_EQ(complete["items"][0]["path"], item_path);
}

TEST(PathResolution, WhenARootIsRemovedLeavesTheResultsReadable) {
  AppHarness h;
  testing::make_js_project(h.dir / "kept/app", 10000);
  testing::make_js_project(h.dir / "dropped/site", 10000);
  h.ok("add_scan_root", {{"path", h.dir / "kept"}});
  h.ok("add_scan_root", {{"path", h.dir / "dropped"}});
  h.scan();

  PausedRealpath pause;
  pause.arm((h.dir / "kept/app/node_modules"));
  // The removal runs on its own thread because it blocks on the held path.
  auto removing = std::async(std::launch::async, [&h] {
    return h.call("remove_scan_root", {{"path", h.dir / "dropped"}});
  });
  expect_results_readable_while_held(h, pause);
  ASSERT_TRUE(removing.get().has_value());
  const Json results = h.ok("get_scan_results");
  ASSERT_EQ(results["items"].size(), 1u);
  // Only the kept root's item remains, with its path as given.
  EXPECT_EQ(results["items"][0]["path"], (h.dir / "kept/app/node_modules"));
}

}  // namespace
}  // namespace quillbay::app
