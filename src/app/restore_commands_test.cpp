/*
 * Tests restore_items and get_trash_presence through the app harness, using two fixtures.
 * RestoreCommandTest scans two projects and reclaims both before each test, keeping the answer's
 * records so keys() can build a request from them. Its tests cover repeated keys, putting back
 * twice, presence after a Trash entry is removed, malformed and oversized requests, and refusal
 * while a scan or reclaim holds. ProjectTimeTest gives project folders an old modification time.
 * It checks that putting back restores a folder's time unless something else changed it, and that
 * records without the saved times can still be put back.
 */
#include "app/restore_commands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/harness_test.h"

namespace quillbay::app {
namespace {

using testing::Json;

// Two projects under one root, scanned and both reclaimed into the
// fixture's folder Trash.
class RestoreCommandTest : public testing::HarnessTest {
 protected:
  void populate() override {
    scan_projects({"alpha", "beta"}, 10000);
    std::vector<std::string> ids;
    const Json results = h->ok("get_scan_results");
    for (const Json& item : results["items"]) ids.push_back(item["id"]);
    // All scanned items are reclaimed in one request, so `records` holds both records in the
    // answer's order.
    records = h->ok("reclaim_items", {{"itemIds", ids}})["records"];
    ASSERT_EQ(records.size(), 2u);
  }

  // The request keys follow the order of `records`, so answers can be matched by position.
  Json keys() const {
    Json list = Json::array();
    for (const Json& record : records) {
      list.push_back({{"itemId", record["itemId"]}, {"timestampMs", record["timestampMs"]}});
    }
    return list;
  }

  Json records;
};

TEST_F(RestoreCommandTest, PutsBackEachRecordAndRemembersIt) {
  // Each record has a trashPath, which shows both folders went to the Trash rather than failing.
  for (const Json& record : records) EXPECT_TRUE(record.contains("trashPath")) << record.dump();
  // A key given twice is put back once.
  Json request = keys();
  // The request now has three entries but only two distinct keys, so two answers are expected.
  request.push_back(request[0]);
  const Json answer = h->ok("restore_items", {{"records", request}});
  ASSERT_EQ(answer["records"].size(), 2u);
  EXPECT_EQ(answer["restoredCount"], 2);
  // The first answer is the first key asked, whatever order the restores ran in.
  EXPECT_EQ(answer["records"][0]["itemId"], records[0]["itemId"]);
  EXPECT_TRUE(testing::exists(root + "/alpha/node_modules/data.bin"));
  EXPECT_TRUE(testing::exists(root + "/beta/node_modules/data.bin"));

  // After the restart the history comes from the data file, so restoredAtMs seen there shows it
  // was saved.
  h->restart();
  const Json history = h->ok("get_reclaim_history");
  for (const Json& record : history) EXPECT_TRUE(record.contains("restoredAtMs"));
  const Json again = h->ok("restore_items", {{"records", keys()}});
  EXPECT_EQ(again["failedCount"], 2);
  // Only the second answer is checked for the message; both are counted as failed.
  EXPECT_EQ(again["records"][1]["error"], "It was put back already.");
  for (const Json& entry : h->ok("get_trash_presence")) {
    EXPECT_EQ(entry["inTrash"], false);
    EXPECT_EQ(entry["putBackRefusal"], "It was put back already.");
  }
}

TEST_F(RestoreCommandTest, PresenceAnswersEveryRecordNewestFirst) {
  // The first record's Trash entry is removed directly, outside the app.
  std::filesystem::remove_all(records[0]["trashPath"].get<std::string>());
  const Json presence = h->ok("get_trash_presence");
  ASSERT_EQ(presence.size(), 2u);
  // records[1] sits later in the history, so it is listed first; its entry has no refusal keys
  // because both answers are yes.
  EXPECT_EQ(presence[0], (Json{{"itemId", records[1]["itemId"]},
                               {"timestampMs", records[1]["timestampMs"]},
                               {"inTrash", true},
                               {"canDeleteForGood", true}}));
  EXPECT_EQ(presence[1], (Json{{"itemId", records[0]["itemId"]},
                               {"timestampMs", records[0]["timestampMs"]},
                               {"inTrash", false},
                               {"putBackRefusal", "It is no longer in the Trash."},
                               {"canDeleteForGood", false},
                               {"deleteForGoodRefusal", "It is no longer in the Trash."}}));
}

TEST_F(RestoreCommandTest, RefusesBadRequestsAsAWhole) {
  const std::string form =
      "The command \"restore_items\" needs \"records\" as a list of objects with \"itemId\" (a text) and "
      "\"timestampMs\" (a whole number).";
  const Json key = keys()[0];
  const struct {
    Json args;
    std::string message;
  } cases[] = {
      {Json::object(), "The command \"restore_items\" needs the argument \"records\" as a list."},
      {{{"records", "x"}}, "The command \"restore_items\" needs the argument \"records\" as a list."},
      {{{"records", Json::array()}}, "Nothing selected."},
      {{{"records", Json::array({"id"})}}, form},
      {{{"records", Json::array({{{"itemId", key["itemId"]}}})}}, form},
      {{{"records", Json::array({{{"itemId", key["itemId"]}, {"timestampMs", -1}}})}}, form},
      {{{"records", Json::array({{{"itemId", 1}, {"timestampMs", key["timestampMs"]}}})}}, form},
  };
  for (const auto& c : cases) EXPECT_EQ(h->error("restore_items", c.args), c.message) << c.args.dump();
  Json many = Json::array();
  // 201 distinct keys: the count alone is refused, before any key is looked up.
  for (std::uint64_t n = 0; n < 201; ++n) many.push_back({{"itemId", "a"}, {"timestampMs", n}});
  EXPECT_EQ(h->error("restore_items", {{"records", many}}), "Too many items in one operation.");
  // The length is what counts, before repeats are dropped.
  const Json repeated(201, key);
  EXPECT_EQ(h->error("restore_items", {{"records", repeated}}), "Too many items in one operation.");
  // alpha's folder is still away, so no refused request put anything back.
  EXPECT_FALSE(testing::exists(root + "/alpha/node_modules"));
}

// A restore takes the reclaim hold: refused while a scan or a reclaim runs.
TEST_F(RestoreCommandTest, NeverRunsDuringAScanOrAReclaim) {
  std::promise<void> release_scan, reclaim_arrived, release_reclaim;
  std::shared_future<void> scan_released = release_scan.get_future().share();
  std::shared_future<void> reclaim_released = release_reclaim.get_future().share();
  std::atomic<bool> hold_reclaims{false};
  Seams seams;
  seams.scan_runner = [scan_released](const ScanJob& job, domain::EventSink& events) {
    // Only the scan with id 2, the one start_scan starts below, waits for the release; the
    // fixture's earlier scan runs through.
    if (job.scan_id == 2) scan_released.wait();
    return default_scan_runner()(job, events);
  };
  seams.reclaim_hooks.before_item = [&, reclaim_released](std::size_t) {
    // hold_reclaims stays false through the fixture's reclaim, so only the reclaim dispatched
    // later is paused.
    if (!hold_reclaims) return;
    reclaim_arrived.set_value();
    reclaim_released.wait();
  };
  start(std::move(seams));
  const Json alpha = Json::array({keys()[0]});
  const Json beta = Json::array({keys()[1]});

  EXPECT_EQ(h->ok("start_scan"), 2);
  EXPECT_EQ(h->error("restore_items", {{"records", alpha}}), "Wait for the current scan to finish first.");
  release_scan.set_value();
  // Waiting for the scan to finish lets its hold be released before the next restore.
  h->sink.wait_for_completion(2);

  EXPECT_EQ(h->ok("restore_items", {{"records", alpha}})["restoredCount"], 1);
  h->scan();
  const Json rescanned = h->ok("get_scan_results");
  // beta's folder is still in the Trash, so the only item found is alpha's folder, now back in
  // place.
  ASSERT_EQ(rescanned["items"].size(), 1u);
  hold_reclaims = true;
  std::promise<CommandResult> reclaimed;
  // The reclaim is dispatched without waiting for it, and it pauses in before_item once
  // reclaim_arrived is set.
  h->application->dispatch("reclaim_items", {{"itemIds", {rescanned["items"][0]["id"]}}},
                           [&](CommandResult result) { reclaimed.set_value(std::move(result)); });
  reclaim_arrived.get_future().wait();
  EXPECT_EQ(h->error("restore_items", {{"records", beta}}), "A reclaim is already in progress.");
  release_reclaim.set_value();
  EXPECT_TRUE(reclaimed.get_future().get().has_value());
  // Waiting for the pending commands lets the finished reclaim give up its hold before beta is put
  // back.
  h->application->wait_for_pending_commands();
  EXPECT_EQ(h->ok("restore_items", {{"records", beta}})["restoredCount"], 1);
}

// The project folders' times across a reclaim and a put back: the age of a
// project is read from its folder, which moving an item out and back in
// changes.
class ProjectTimeTest : public testing::HarnessTest {
 protected:
  void populate() override {
    // "both" gets a JS and a Rust project, so one project folder holds two items that are moved
    // out one after the other.
    testing::make_js_project(root + "/both", 10000);
    testing::make_rust_project(root + "/both", 10000);
    testing::make_js_project(root + "/touched", 10000);
    for (const char* project : {"both", "touched"}) set_time(root + "/" + project, kOldTime);
    h->ok("add_scan_root", {{"path", root}});
    h->scan();
  }

  // Nanoseconds with a non-zero sub-second part, so a match shows the fraction came back as well
  // as the seconds.
  static constexpr std::uint64_t kOldTime = 1'500'000'000'123'456'789;

  static void set_time(const std::string& folder, std::uint64_t ns) {
    // The first timespec is the access time, left alone by UTIME_OMIT. The second is the
    // modification time: 1'500'000'000'123'456'789 ns gives tv_sec 1'500'000'000 and tv_nsec
    // 123'456'789.
    const struct timespec times[2] = {
        {.tv_sec = 0, .tv_nsec = UTIME_OMIT},
        {.tv_sec = static_cast<time_t>(ns / 1'000'000'000), .tv_nsec = static_cast<long>(ns % 1'000'000'000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
  }

  static std::uint64_t time_of(const std::string& folder) {
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    // The inverse of set_time's split, so the two can be compared directly with kOldTime.
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  }

  // Reclaims the items at `paths`, one reclaim each, and returns their records' keys in that order.
  Json reclaim_one_by_one(std::initializer_list<std::string> paths) {
    const Json items = h->ok("get_scan_results")["items"];
    Json keys = Json::array();
    for (const std::string& path : paths) {
      std::string id;
      for (const Json& item : items) {
        if (item["path"] == path) id = item["id"];
      }
      // One reclaim for each path gives each move its own record, timestamp and saved folder
      // times.
      const Json record = h->ok("reclaim_items", {{"itemIds", {id}}})["records"][0];
      EXPECT_TRUE(record["success"].get<bool>()) << record.dump();
      EXPECT_TRUE(record.contains("parentModifiedAfterMoveNs")) << record.dump();
      keys.push_back({{"itemId", record["itemId"]}, {"timestampMs", record["timestampMs"]}});
      // The next move lands on a later clock tick of the file system.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return keys;
  }
};

TEST_F(ProjectTimeTest, PutBackGivesAProjectFolderItsTimeBackUnlessSomethingElseChangedIt) {
  const Json keys =
      reclaim_one_by_one({root + "/both/node_modules", root + "/both/target", root + "/touched/node_modules"});
  // Moving items out of "both" changed its modification time.
  EXPECT_NE(time_of(root + "/both"), kOldTime);
  const Json history = h->ok("get_reclaim_history");
  ASSERT_EQ(history.size(), 3u);
  // Newest first: the second move out of "both" found the time the first left.
  EXPECT_EQ(history[2]["parentModifiedNs"], kOldTime);
  // The second move out of "both" began from the time the first move left.
  EXPECT_EQ(history[1]["parentModifiedNs"], history[2]["parentModifiedAfterMoveNs"]);
  EXPECT_NE(history[1]["parentModifiedAfterMoveNs"], history[1]["parentModifiedNs"]);
  // Something other than Quillbay changes "touched" while its item is away.
  constexpr std::uint64_t kEdited = 1'700'000'000'000'000'000;
  // The edit makes "touched" differ from the time its record saved after the move, so put back
  // must leave it alone.
  set_time(root + "/touched", kEdited);

  // Asked in the order they moved; put back the other way round.
  const Json answer = h->ok("restore_items", {{"records", keys}});
  EXPECT_EQ(answer["restoredCount"], 3) << answer.dump();
  // Answers keep the request order even though the restores ran in reverse.
  EXPECT_EQ(answer["records"][0]["itemId"], keys[0]["itemId"]);
  EXPECT_TRUE(testing::exists(root + "/both/node_modules/data.bin"));
  EXPECT_TRUE(testing::exists(root + "/both/target"));
  // Two put backs in reverse order bring "both" back to the time it had before either move.
  EXPECT_EQ(time_of(root + "/both"), kOldTime);
  EXPECT_NE(time_of(root + "/touched"), kOldTime);
  // Putting the item back itself changes the folder, so its time is neither the old one nor the
  // edit.
  EXPECT_NE(time_of(root + "/touched"), kEdited);
}

TEST_F(ProjectTimeTest, ARecordOfAnOlderReleaseIsPutBackWithTheTimeTheMoveGave) {
  const Json keys = reclaim_one_by_one({root + "/touched/node_modules"});
  // As an older release wrote it: no times.
  Json data = Json::parse(testing::read_file(h->data_file));
  for (Json& record : data["reclaimHistory"]) {
    // erase returns the number of keys removed, so 2 shows both saved times were present and are
    // now gone.
    ASSERT_EQ(record.erase("parentModifiedNs") + record.erase("parentModifiedAfterMoveNs"), 2u);
  }
  testing::write_file(h->data_file, data.dump());
  h->restart();
  ASSERT_FALSE(h->ok("get_reclaim_history")[0].contains("parentModifiedNs"));
  EXPECT_EQ(h->ok("restore_items", {{"records", keys}})["restoredCount"], 1);
  // With no saved times, the folder keeps the time the move and put back left, not the old time.
  EXPECT_NE(time_of(root + "/touched"), kOldTime);
}

}  // namespace
}  // namespace quillbay::app
