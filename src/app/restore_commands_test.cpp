#include "app/restore_commands.h"

#include <atomic>
#include <filesystem>
#include <future>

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
    records = h->ok("reclaim_items", {{"itemIds", ids}})["records"];
    ASSERT_EQ(records.size(), 2u);
  }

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
  for (const Json& record : records) EXPECT_TRUE(record.contains("trashPath")) << record.dump();
  // A key given twice is put back once.
  Json request = keys();
  request.push_back(request[0]);
  const Json answer = h->ok("restore_items", {{"records", request}});
  ASSERT_EQ(answer["records"].size(), 2u);
  EXPECT_EQ(answer["restoredCount"], 2);
  EXPECT_EQ(answer["records"][0]["itemId"], records[0]["itemId"]);
  EXPECT_TRUE(testing::exists(root + "/alpha/node_modules/data.bin"));
  EXPECT_TRUE(testing::exists(root + "/beta/node_modules/data.bin"));

  h->restart();
  const Json history = h->ok("get_reclaim_history");
  for (const Json& record : history) EXPECT_TRUE(record.contains("restoredAtMs"));
  const Json again = h->ok("restore_items", {{"records", keys()}});
  EXPECT_EQ(again["failedCount"], 2);
  EXPECT_EQ(again["records"][1]["error"], "It was put back already.");
  EXPECT_EQ(h->ok("get_trash_presence"), Json::array());
}

TEST_F(RestoreCommandTest, PresenceListsRecordsStillOfferedNewestFirst) {
  std::filesystem::remove_all(records[0]["trashPath"].get<std::string>());
  const Json presence = h->ok("get_trash_presence");
  ASSERT_EQ(presence.size(), 2u);
  EXPECT_EQ(presence[0],
            (Json{{"itemId", records[1]["itemId"]}, {"timestampMs", records[1]["timestampMs"]}, {"inTrash", true}}));
  EXPECT_EQ(presence[1]["itemId"], records[0]["itemId"]);
  EXPECT_EQ(presence[1]["inTrash"], false);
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
  for (std::uint64_t n = 0; n < 201; ++n) many.push_back({{"itemId", "a"}, {"timestampMs", n}});
  EXPECT_EQ(h->error("restore_items", {{"records", many}}), "Too many items in one operation.");
  // The length is what counts, before repeats are dropped.
  const Json repeated(201, key);
  EXPECT_EQ(h->error("restore_items", {{"records", repeated}}), "Too many items in one operation.");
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
    if (job.scan_id == 2) scan_released.wait();
    return default_scan_runner()(job, events);
  };
  seams.reclaim_hooks.before_item = [&, reclaim_released](std::size_t) {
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
  h->sink.wait_for_completion(2);

  EXPECT_EQ(h->ok("restore_items", {{"records", alpha}})["restoredCount"], 1);
  h->scan();
  const Json rescanned = h->ok("get_scan_results");
  ASSERT_EQ(rescanned["items"].size(), 1u);
  hold_reclaims = true;
  std::promise<CommandResult> reclaimed;
  h->application->dispatch("reclaim_items", {{"itemIds", {rescanned["items"][0]["id"]}}},
                           [&](CommandResult result) { reclaimed.set_value(std::move(result)); });
  reclaim_arrived.get_future().wait();
  EXPECT_EQ(h->error("restore_items", {{"records", beta}}), "A reclaim is already in progress.");
  release_reclaim.set_value();
  EXPECT_TRUE(reclaimed.get_future().get().has_value());
  h->application->wait_for_pending_commands();
  EXPECT_EQ(h->ok("restore_items", {{"records", beta}})["restoredCount"], 1);
}

}  // namespace
}  // namespace quillbay::app
