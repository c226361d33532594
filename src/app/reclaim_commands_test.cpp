/*
 * Tests of the reclaim commands, driven by command name through an app harness whose fake Trash,
 * Reveal and process runner record what was asked of them. The ReclaimTest fixture gives each test
 * five scanned items: a DerivedData folder, an archive and the node_modules folders of three
 * projects. Seams injected through start() let a test pause or fault the reclaim worker before an
 * item or before a move, or hold back a scan, which exercises the hold, the fault path and the
 * re-checks made just before a folder is moved. Tests that need seams call start before reading
 * any item ids.
 */
#include "app/reclaim_commands.h"

#include <filesystem>
#include <future>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "domain/item_id.h"
#include "posix/clock.h"
#include "posix/file_system.h"
#include "store/store.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/gate.h"
#include "support/harness_test.h"
#include "support/real_tool.h"

namespace quillbay::app {
namespace {

using testing::AppHarness;
using testing::Json;

// A fixture of three projects under one root, one DerivedData folder and
// one archive, scanned once.
class ReclaimTest : public testing::HarnessTest {
 protected:
  // Five items in all: later counts check against this, such as 5 - 2 = 3 after two items are
  // moved.
  void populate() override {
    testing::make_derived_data(h->home, "App-abcdefghij", 20000);
    testing::make_archive(h->home, "Old.xcarchive", 10000);
    scan_projects({"alpha", "beta", "gamma"}, 30000);
  }

  // The reclaim worker faults just before its second item.
  static Seams fault_before_second_item() {
    Seams seams;
    // The index is the item's position in the run's list. Throwing at 1 lets item 0 finish and be
    // reported first; the throw escapes the run, which the command's worker turns into a run
    // fault.
    seams.reclaim_hooks.before_item = [](std::size_t index) {
      if (index == 1) throw std::runtime_error("worker fault");
    };
    return seams;
  }

  // The id of the item with this name in the latest results.
  std::string id_of(const std::string& name) {
    const Json item = item_named(name);
    // An empty id is returned so the test goes on and fails on its own expectations instead of
    // crashing.
    if (item.is_null()) ADD_FAILURE() << "no item " << name;
    return item.is_null() ? std::string() : item["id"].get<std::string>();
  }

  Json item_named(const std::string& name) {
    const Json results = h->ok("get_scan_results");
    for (const Json& item : results["items"]) {
      if (item["name"] == name) return item;
    }
    // A null Json marks absence; tests compare against Json(nullptr).
    return nullptr;
  }

  // Starts a reclaim without waiting for it.
  std::future<CommandResult> reclaim_async(const std::vector<std::string>& ids) {
    // The promise is shared because the callback is copied into the dispatch and outlives this
    // function; it is set once, when the command answers.
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    h->application->dispatch("reclaim_items", {{"itemIds", ids}},
                             [promise](CommandResult result) { promise->set_value(std::move(result)); });
    return future;
  }
};

TEST_F(ReclaimTest, MovesItemsRecordsExclusiveSizesAndUpdatesResultsAndHistory) {
  const std::string alpha = id_of("alpha"), beta = id_of("beta"), app = id_of("App");
  const Json before = h->ok("get_scan_results")["summary"];
  // Sizes are read before the reclaim because moved items leave the results afterwards.
  const std::uint64_t beta_size = item_named("beta")["sizeBytes"];
  const std::uint64_t app_size = item_named("App")["sizeBytes"];
  // A hard link leaves beta's file out of the space that moving it frees.
  testing::make_hard_link(root + "/beta/node_modules/data.bin", h->dir / "elsewhere-link");

  // beta appears twice: duplicates are dropped keeping the first occurrence, so the records come
  // in the order beta, App.
  const Json outcome = h->ok("reclaim_items", {{"itemIds", {beta, app, beta}}});
  ASSERT_EQ(outcome["records"].size(), 2u);  // the repeated id is processed once
  EXPECT_EQ(outcome["failedCount"], 0);
  const Json first = outcome["records"][0];
  EXPECT_EQ(first["itemId"], beta);
  EXPECT_EQ(first["path"], root + "/beta/node_modules");
  EXPECT_EQ(first["sizeBytes"], 0);  // hard-linked files free nothing
  EXPECT_EQ(outcome["records"][1]["sizeBytes"], app_size);
  EXPECT_EQ(outcome["reclaimedBytes"], app_size);
  // Both records share the one timestamp that reclaim_items takes once per request.
  EXPECT_EQ(first["timestampMs"], outcome["records"][1]["timestampMs"]);
  EXPECT_FALSE(first.contains("error"));

  // beta's path is built on the canonical root because the Trash receives canonical paths.
  EXPECT_EQ(h->trash.moved,
            (std::vector<std::string>{*posix::canonicalize(root) + "/beta/node_modules",
                                      h->home + "/Library/Developer/Xcode/DerivedData/App-abcdefghij"}));
  EXPECT_FALSE(testing::exists(root + "/beta/node_modules"));
  EXPECT_TRUE(testing::exists(root + "/alpha/node_modules"));

  const Json results = h->ok("get_scan_results");
  EXPECT_EQ(results["items"].size(), 3u);
  EXPECT_EQ(item_named("beta"), Json(nullptr));
  // Summary counts drop by exactly the two moved items: 5 - 2 = 3, and the total loses both of
  // their scanned sizes.
  EXPECT_EQ(results["summary"]["itemCount"], before["itemCount"].get<int>() - 2);
  EXPECT_EQ(results["summary"]["totalBytes"], before["totalBytes"].get<std::uint64_t>() - beta_size - app_size);
  EXPECT_EQ(results["summary"]["inaccessibleCount"], before["inaccessibleCount"]);

  const Json history = h->ok("get_reclaim_history");
  ASSERT_EQ(history.size(), 2u);
  // get_reclaim_history walks the stored history backwards, so the later record comes first.
  EXPECT_EQ(history[0]["itemId"], app);  // newest first
  EXPECT_EQ(history[1]["itemId"], beta);
  // Loading the data file shows that the records were saved, not only kept in memory.
  EXPECT_EQ(store::load(h->data_file).reclaim_history.size(), 2u);
  (void)alpha;
}

TEST_F(ReclaimTest, RefusesBadRequestsAsAWhole) {
  const std::string alpha = id_of("alpha");
  EXPECT_EQ(h->error("reclaim_items", {{"itemIds", Json::array()}}), "Nothing selected.");
  // 201 copies of one id are refused even though they would shrink to a single item, since the
  // size check comes before duplicates are dropped.
  EXPECT_EQ(h->error("reclaim_items", {{"itemIds", std::vector<std::string>(201, alpha)}}),
            "Too many items in one operation.");
  // One unknown id refuses the whole request, including the known alpha.
  EXPECT_EQ(h->error("reclaim_items", {{"itemIds", {alpha, "0000000000000000"}}}),
            "Some selected items are no longer part of the latest scan. Please rescan and try again.");
  // A refused request moves nothing, and the hold taken inside the scan lambda is released when
  // the lambda returns.
  EXPECT_TRUE(h->trash.moved.empty());
  // Nothing was held: the next request runs at once.
  EXPECT_EQ(h->ok("reclaim_items", {{"itemIds", {alpha}}})["records"].size(), 1u);
  EXPECT_EQ(h->ok("get_reclaim_history").size(), 1u);
}

TEST_F(ReclaimTest, ItemFailuresAreRecordsNotErrors) {
  const Json archive = item_named("Old");
  const Json gamma = item_named("gamma");
  std::filesystem::remove(root + "/gamma/package.json");
  h->trash.fail_with = "Permission denied";
  // The three items fail for three different reasons: the archive is not eligible, gamma lost its
  // package.json, and the Trash refuses alpha.
  const Json outcome = h->ok("reclaim_items", {{"itemIds", {archive["id"], gamma["id"], id_of("alpha")}}});
  ASSERT_EQ(outcome["records"].size(), 3u);
  EXPECT_EQ(outcome["failedCount"], 3);
  EXPECT_EQ(outcome["reclaimedBytes"], 0);
  EXPECT_EQ(outcome["records"][0]["error"], "This item is not eligible for reclaim.");
  // A failed record still carries the item's size; reclaimedBytes counts successes only, so it
  // stays 0.
  EXPECT_EQ(outcome["records"][0]["sizeBytes"], archive["sizeBytes"]);
  EXPECT_EQ(outcome["records"][1]["error"], "The owning project no longer has a package.json; not removing.");
  EXPECT_EQ(outcome["records"][2]["error"], "Could not move to Trash: Permission denied");
  EXPECT_EQ(outcome["records"][2]["sizeBytes"], item_named("alpha")["sizeBytes"]);
  // All five items remain: the failures trigger a prune, but none of their folders is missing.
  EXPECT_EQ(h->ok("get_scan_results")["items"].size(), 5u);
  EXPECT_EQ(h->ok("get_reclaim_history").size(), 3u);
}

TEST_F(ReclaimTest, AnItemThatVanishedLeavesTheResultsOneThatFailedStays) {
  const std::string alpha = id_of("alpha");
  const std::string beta = id_of("beta");
  const std::string gamma = id_of("gamma");
  // beta's folder vanishes, so the prune after the failures drops it. gamma's folder still exists,
  // so it stays; alpha moved. That leaves 5 - 2 = 3 items.
  std::filesystem::remove_all(root + "/beta/node_modules");
  std::filesystem::remove(root + "/gamma/package.json");
  const Json outcome = h->ok("reclaim_items", {{"itemIds", {alpha, beta, gamma}}});
  EXPECT_EQ(outcome["failedCount"], 2);
  EXPECT_EQ(outcome["records"][1]["error"], "The item no longer exists at its original location.");
  const Json results = h->ok("get_scan_results");
  std::vector<std::string> projects_left;
  for (const Json& item : results["items"]) {
    if (item["category"] == "nodeModules") projects_left.push_back(item["name"]);
  }
  EXPECT_EQ(projects_left, std::vector<std::string>{"gamma"});
  EXPECT_EQ(results["summary"]["itemCount"], 3);
}

TEST_F(ReclaimTest, ARootRemovedBeforeTheReclaimRefusesItsItems) {
  const std::string alpha = id_of("alpha");
  h->ok("remove_scan_root", {{"path", root}});
  // The results no longer hold the item at all.
  EXPECT_EQ(h->error("reclaim_items", {{"itemIds", {alpha}}}),
            "Some selected items are no longer part of the latest scan. Please rescan and try again.");
}

TEST_F(ReclaimTest, ScansAndReclaimsExcludeEachOther) {
  testing::Gate gate;
  Seams seams;
  // The gate stops the worker before its first item, while the reclaim hold is still taken.
  seams.reclaim_hooks.before_item = [&](std::size_t) { gate.arrive_and_wait(); };
  start(std::move(seams));

  auto running = reclaim_async({id_of("alpha")});
  // Waiting for arrival makes sure the hold is taken before the conflicting commands are sent.
  gate.wait_for_arrival();
  EXPECT_EQ(h->error("start_scan"), "Wait for the current reclaim to finish first.");
  EXPECT_EQ(h->error("reclaim_items", {{"itemIds", {id_of("beta")}}}), "A reclaim is already in progress.");
  // The refused scan never started: the scan id is still 1.
  EXPECT_EQ(h->ok("get_scan_results")["scanId"], 1);
  gate.open();
  ASSERT_TRUE(running.get().has_value());
  // The reclaim command is fully finished, its hold included, before the next scan is started.
  h->application->wait_for_pending_commands();
  EXPECT_EQ(h->ok("start_scan"), 2);
  h->sink.wait_for_completion(2);
}

TEST_F(ReclaimTest, ARunningScanRefusesReclaims) {
  std::promise<void> release;
  auto released = release.get_future().share();
  Seams seams;
  // Scan 2 blocks until released, so its status stays Running; acquire_reclaim_hold checks that
  // before it tries the hold.
  seams.scan_runner = [released](const ScanJob& job, domain::EventSink& events) {
    if (job.scan_id == 2) released.wait();
    return default_scan_runner()(job, events);
  };
  start(std::move(seams));
  const std::string alpha = id_of("alpha");
  h->ok("start_scan");
  EXPECT_EQ(h->error("reclaim_items", {{"itemIds", {alpha}}}), "Wait for the current scan to finish first.");
  release.set_value();
  // The blocked scan is released and awaited so it does not outlive the test.
  h->sink.wait_for_completion(2);
}

TEST_F(ReclaimTest, FoldersSwappedBeforeTheMoveAreLeftAlone) {
  struct Case {
    const char* description;
    std::function<void(const std::string& node_modules)> swap;
    const char* message;
  };
  // Each swap parks the real folder, so data.bin survives every case and the check at 571 shows
  // nothing was lost.
  const Case cases[] = {
      {"swapped for a link to a folder outside every root",
       [&](const std::string& path) {
         std::filesystem::rename(path, h->dir / "parked");
         testing::make_dirs(h->dir / "precious");
         testing::make_symlink(h->dir / "precious", path);
       },
       "The path became a symlink; refusing to follow it."},
      {"replaced by another folder",
       [&](const std::string& path) {
         testing::make_dirs(h->dir / "impostor");
         std::filesystem::rename(path, h->dir / "parked");
         std::filesystem::rename(h->dir / "impostor", path);
       },
       "The path changed after validation; refusing to continue."},
      {"replaced by a file",
       [&](const std::string& path) {
         std::filesystem::rename(path, h->dir / "parked");
         testing::write_file(path, "x");
       },
       "The item is no longer a directory."},
      {"gone", [&](const std::string& path) { std::filesystem::rename(path, h->dir / "parked"); },
       "Could not inspect item: No such file or directory"},
  };
  for (const Case& c : cases) {
    Seams seams;
    // c is captured by reference; it lives for the whole iteration that uses this seam.
    seams.reclaim_hooks.before_move = [&](std::size_t, const reclaim::ValidatedTarget& target) {
      c.swap(target.canonical_path);
    };
    start(std::move(seams));
    const Json outcome = h->ok("reclaim_items", {{"itemIds", {id_of("alpha")}}});
    EXPECT_EQ(outcome["records"][0]["error"], c.message) << c.description;
    EXPECT_TRUE(h->trash.moved.empty()) << c.description;
    EXPECT_TRUE(testing::exists(h->dir / "parked/data.bin")) << c.description;
  }
}

TEST_F(ReclaimTest, AFaultAfterAMoveCommitsWhatWasDone) {
  // alpha moves and is reported before the fault at index 1. settle commits the progress snapshot
  // because it holds a success.
  start(fault_before_second_item());
  const std::string alpha = id_of("alpha"), beta = id_of("beta");
  const Json outcome = h->ok("reclaim_items", {{"itemIds", {alpha, beta}}});
  ASSERT_EQ(outcome["records"].size(), 1u);
  EXPECT_EQ(outcome["records"][0]["itemId"], alpha);
  EXPECT_EQ(outcome["records"][0]["success"], true);
  EXPECT_EQ(item_named("alpha"), Json(nullptr));
  EXPECT_NE(item_named("beta"), Json(nullptr));
  EXPECT_EQ(h->ok("get_reclaim_history").size(), 1u);
  // The scan starts, which shows the hold ended with the request even though the run faulted.
  EXPECT_EQ(h->ok("start_scan"), 2);  // the reclaim hold was released
  h->sink.wait_for_completion(2);
}

TEST_F(ReclaimTest, AFaultWithoutAMoveIsAnErrorAndPrunesVanishedItems) {
  start(fault_before_second_item());
  // Item 0, the archive, fails as not eligible; the fault at index 1 stops the run before beta, so
  // nothing succeeds.
  const std::string archive = id_of("Old"), beta = id_of("beta");
  std::filesystem::remove_all(root + "/gamma/node_modules");  // vanished since the scan
  EXPECT_EQ(h->error("reclaim_items", {{"itemIds", {archive, beta}}}),
            "Reclaim stopped unexpectedly. Rescan to refresh the list.");
  // settle prunes even when it answers an error: gamma's missing folder drops it, 5 - 1 = 4 items.
  EXPECT_EQ(item_named("gamma"), Json(nullptr));
  EXPECT_EQ(h->ok("get_scan_results")["summary"]["itemCount"], 4);
  // With no records, append_history only settles the intents, so the history stays empty.
  EXPECT_TRUE(h->ok("get_reclaim_history").empty());
}

// The fault ends the run before the move is reported; the move's intent
// finds the folder in the Trash, so it is recorded all the same.
TEST_F(ReclaimTest, AnItemMovedJustBeforeAFaultIsRecordedByItsIntent) {
  // The fake Trash moves the folder and then throws, so the run ends before the move is reported.
  // add_unreported_moves then finds alpha in the Trash by its intent and builds the record,
  // including its trashPath.
  h->trash.throw_after_move = true;
  const Json outcome = h->ok("reclaim_items", {{"itemIds", {id_of("alpha"), id_of("beta")}}});
  ASSERT_EQ(outcome["records"].size(), 1u);
  EXPECT_EQ(outcome["records"][0]["path"], root + "/alpha/node_modules");
  EXPECT_EQ(outcome["records"][0]["trashPath"], h->trash.entry(0));
  EXPECT_EQ(h->trash.moved.size(), 1u);
  EXPECT_EQ(item_named("alpha"), Json(nullptr));  // pruned: its folder is gone
  EXPECT_NE(item_named("beta"), Json(nullptr));
  const Json history = h->ok("get_reclaim_history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["success"], true);
  // Every announced intent was settled by the commit, so none remains in the saved file.
  EXPECT_TRUE(store::load(h->data_file).reclaim_intents.empty());
}

TEST_F(ReclaimTest, HistoryKeepsTheNewest500AndTheWholeNewestReclaim) {
  {
    store::AppData data = store::load(h->data_file);
    // 499 old records plus 3 new ones make 502; keeping the newest 500 drops old0 and old1, so the
    // oldest one left is old2.
    for (int i = 0; i < 499; ++i) {
      data.reclaim_history.push_back(
          {"old" + std::to_string(i), 1, "/x", domain::ScanCategory::NodeModules, 1, true, {}, {}, {}, {}, {}, {}});
    }
    ASSERT_TRUE(store::save(h->data_file, data).has_value());
  }
  // The restart reads the seeded file back, and the new scan gives the ids used below.
  h->restart();
  h->scan();
  h->ok("reclaim_items", {{"itemIds", {id_of("alpha"), id_of("beta"), id_of("gamma")}}});
  const Json history = h->ok("get_reclaim_history");
  ASSERT_EQ(history.size(), 500u);
  // gamma was the last item of the request, so it is the newest record.
  EXPECT_EQ(history[0]["itemId"], domain::item_id(domain::ScanCategory::NodeModules, root + "/gamma/node_modules"));
  EXPECT_EQ(history[499]["itemId"], "old2");
}

TEST_F(ReclaimTest, APartGivenTheTimeOfAnEarlierReclaimJoinsIt) {
  const Json first = h->ok("reclaim_items", {{"itemIds", {id_of("alpha")}}});
  const std::uint64_t time = first["records"][0]["timestampMs"];
  // The earlier time passes: it lies in the past, and neither beta nor App has a record at that
  // time.
  const Json later = h->ok("reclaim_items", {{"itemIds", {id_of("beta"), id_of("App")}}, {"operationMs", time}});
  ASSERT_EQ(later["records"].size(), 2u);
  for (const Json& record : h->ok("get_reclaim_history")) EXPECT_EQ(record["timestampMs"], time) << record.dump();

  struct Case {
    Json args;
    const char* message;
  };
  const std::string gamma = id_of("gamma");
  const Case refusals[] = {
      {{{"itemIds", {gamma}}, {"operationMs", posix::now_ms() + 60'000}}, "The reclaim's time lies in the future."},
      {{{"itemIds", {gamma}}, {"operationMs", "soon"}},
       R"(The command "reclaim_items" needs "operationMs" as a time in ms.)"},
  };
  for (const Case& c : refusals) EXPECT_EQ(h->error("reclaim_items", c.args), c.message) << c.args.dump();
  // An item recorded under that time already would make two records with
  // one name: the earlier record is found again as it was.
  testing::make_js_project(root + "/alpha", 30000);
  h->scan();
  EXPECT_EQ(h->error("reclaim_items", {{"itemIds", {id_of("alpha")}}, {"operationMs", time}}),
            "Some selected items were already reclaimed at that time.");
  EXPECT_TRUE(testing::exists(root + "/alpha/node_modules"));
  // Only alpha, beta and App were ever moved: the refusal came before any move.
  EXPECT_EQ(h->trash.moved.size(), 3u);
}

TEST_F(ReclaimTest, RecordsThatCannotBeSavedAreToldKeptAndSavedWithTheNextChange) {
  // The lock path taken by a folder: no save can succeed.
  const std::string lock = store::lock_file_name(h->data_file);
  std::filesystem::remove(lock);
  // A folder at the lock path makes every save fail. The records stay in memory, and the save's
  // message is returned as historyNotSaved.
  testing::make_dirs(lock);
  const Json outcome = h->ok("reclaim_items", {{"itemIds", {id_of("alpha")}}});
  EXPECT_EQ(outcome["records"][0]["success"], true);
  EXPECT_EQ(outcome["historyNotSaved"], "could not write data file: Is a directory");
  EXPECT_EQ(h->ok("get_reclaim_history").size(), 1u) << "kept in memory";
  EXPECT_TRUE(store::load(h->data_file).reclaim_history.empty());

  // A later change reads the file again; the kept records go with it.
  std::filesystem::remove(lock);
  // Any later saving change carries the kept records along.
  h->ok("set_preferences", {{"preferences", {{"theme", "dark"}}}});
  const auto saved = store::load(h->data_file);
  ASSERT_EQ(saved.reclaim_history.size(), 1u);
  EXPECT_EQ(saved.reclaim_history[0].item_id, outcome["records"][0]["itemId"]);
  EXPECT_EQ(saved.preferences.theme, "dark");
  EXPECT_FALSE(h->ok("reclaim_items", {{"itemIds", {id_of("beta")}}}).contains("historyNotSaved"));
  // Records are appended only if not already there, so alpha is saved once even though it was kept
  // and then saved again.
  EXPECT_EQ(store::load(h->data_file).reclaim_history.size(), 2u) << "saved once each";
}

TEST_F(ReclaimTest, RevealsItemsOfTheLatestScanOnly) {
  const std::string alpha = id_of("alpha");
  // The archive is revealed like any other item; success answers a null Json.
  EXPECT_EQ(h->ok("reveal_item", {{"itemId", id_of("Old")}}), Json(nullptr));  // archives too
  EXPECT_EQ(h->reveal.revealed.back(), h->home + "/Library/Developer/Xcode/Archives/Old.xcarchive");
  EXPECT_EQ(h->error("reveal_item", {{"itemId", "0123456789abcdef"}}), "Item not found in the latest scan.");

  std::filesystem::remove_all(root + "/alpha/node_modules");
  // Canonicalizing the missing path fails with that error; revealing does not prune, so alpha
  // stays in the results.
  EXPECT_EQ(h->error("reveal_item", {{"itemId", alpha}}), "No such file or directory");
  EXPECT_NE(item_named("alpha"), Json(nullptr));

  // The rescan no longer finds alpha's folder, so its id leaves the latest results.
  h->scan();
  EXPECT_EQ(h->error("reveal_item", {{"itemId", alpha}}), "Item not found in the latest scan.");
}

TEST(RevealItem, RevealsTheTargetOfALinkedPath) {
  AppHarness h;
  testing::make_js_project(h.dir / "root/app", 1000);
  h.ok("add_scan_root", {{"path", h.dir / "root"}});
  const Json results = h.scan();
  ASSERT_EQ(results["items"].size(), 1u);
  // After the scan the project moves and a link takes its place, so the
  // stored path now goes through the link.
  std::filesystem::rename(h.dir / "root/app", h.dir / "root/moved");
  // The stored path now passes through a link; canonicalizing it resolves to the moved folder,
  // which is what gets revealed.
  testing::make_symlink(h.dir / "root/moved", h.dir / "root/app");
  h.ok("reveal_item", {{"itemId", results["items"][0]["id"]}});
  EXPECT_EQ(h.reveal.revealed.back(), *posix::canonicalize(h.dir / "root/moved/node_modules"));
}

TEST(DockerUsageCommand, AnswersEvenWhenTheQueryFaults) {
  AppHarness h;
  EXPECT_EQ(h.ok("get_docker_usage").dump(), R"({"installed":false,"running":false,"categories":[]})");
  // The process runner throws, yet the command still answers, with an error field added.
  h.processes.respond = [](const std::vector<std::string>&) -> std::expected<platform::ProcessResult, std::string> {
    throw std::runtime_error("runner broke");
  };
  EXPECT_EQ(h.ok("get_docker_usage").dump(),
            R"({"installed":false,"running":false,"categories":[],"error":"Docker query failed unexpectedly."})");
}

}  // namespace
}  // namespace quillbay::app

namespace quillbay::app {
namespace {

// A project's bytecode folders are one item: reclaiming it moves each
// folder with a record of its own, and a folder that failed stays in the
// item, which shrinks to it.
TEST(ReclaimGatheredItem, MovesEachFolderAndKeepsWhatFailed) {
  AppHarness h;
  const std::string project = h.dir / "root/app";
  testing::write_file(project + "/pyproject.toml", "[project]\nname = \"app\"\n");
  for (const char* module : {"one/a.py", "two/b.py", "three/c.py"})
    testing::write_file(project + "/" + module, "X = 1\n");
  // compileall writes a __pycache__ folder in each of the three module folders; the scan gathers
  // them into one item with three parts.
  testing::run_tool({"python3", "-m", "compileall", "-q", "."}, project);
  h.ok("add_scan_root", {{"path", h.dir / "root"}});
  const Json scanned = h.scan();
  ASSERT_EQ(scanned["items"].size(), 1u) << scanned.dump();
  const Json item = scanned["items"][0];
  EXPECT_EQ(item["path"], project);
  ASSERT_EQ(item["parts"].size(), 3u);
  std::uint64_t two_bytes = 0;
  for (const Json& part : item["parts"]) {
    if (part["path"] == project + "/two/__pycache__") two_bytes = part["sizeBytes"];
  }
  // No longer bytecode by the time of the move: the re-check refuses it.
  for (const auto& entry : std::filesystem::directory_iterator(project + "/two/__pycache__")) {
    std::filesystem::remove(entry.path());
  }
  testing::write_file(project + "/two/__pycache__/notes.txt", "mine\n");

  // accept_request expands the gathered item into its three parts, and each part gets its own
  // record, whose id comes from the BuildOutput category and the part's path.
  const Json outcome = h.ok("reclaim_items", {{"itemIds", {item["id"]}}});
  ASSERT_EQ(outcome["records"].size(), 3u);
  EXPECT_EQ(outcome["failedCount"], 1);
  std::set<std::string> moved;
  for (const Json& record : outcome["records"]) {
    EXPECT_EQ(record["itemId"], domain::item_id(domain::ScanCategory::BuildOutput, record["path"].get<std::string>()));
    if (record["success"] == true) moved.insert(record["path"]);
  }
  EXPECT_EQ(moved, (std::set<std::string>{project + "/one/__pycache__", project + "/three/__pycache__"}));
  EXPECT_FALSE(testing::exists(project + "/one/__pycache__"));
  EXPECT_TRUE(testing::exists(project + "/two/__pycache__/notes.txt"));

  const Json left = h.ok("get_scan_results");
  ASSERT_EQ(left["items"].size(), 1u);
  // keep_unmoved_parts leaves only the failed part, and the item's size becomes the sum of what is
  // left, here two_bytes.
  ASSERT_EQ(left["items"][0]["parts"].size(), 1u);
  EXPECT_EQ(left["items"][0]["parts"][0]["path"], project + "/two/__pycache__");
  EXPECT_EQ(left["items"][0]["sizeBytes"], two_bytes);
  EXPECT_EQ(left["summary"]["totalBytes"], two_bytes);
  EXPECT_EQ(h.ok("get_reclaim_history").size(), 3u);

  // A record is named by its item id and timestamp, so restore_items takes those pairs.
  Json keys = Json::array();
  for (const Json& record : outcome["records"]) {
    if (record["success"] == true)
      keys.push_back({{"itemId", record["itemId"]}, {"timestampMs", record["timestampMs"]}});
  }
  EXPECT_EQ(h.ok("restore_items", {{"records", keys}})["restoredCount"], 2);
  for (const char* folder : {"one", "three"}) {
    EXPECT_TRUE(std::filesystem::is_directory(project + "/" + folder + "/__pycache__")) << folder;
  }
}

}  // namespace
}  // namespace quillbay::app
