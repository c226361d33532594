/*
 * Tests the delete_from_trash command through an app harness: each test begins with two scanned
 * projects reclaimed into the Trash, then asks for permanent deletion and checks the answer's
 * counts and errors, the files on disk, and the reclaim history after a restart. Requests name
 * history records by the pair of itemId and timestampMs, built from the reclaimed records, and
 * edit_records rewrites the stored data file so that the next restart reads altered records. The
 * cases cover repeated keys, entries that were replaced or are gone, edited records, requests made
 * during a scan, and deletion at start driven by a preference.
 */
#include "app/trash_commands.h"

#include <filesystem>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "domain/json_text.h"
#include "posix/clock.h"
#include "posix/file_system.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/harness_test.h"

namespace quillbay::app {
namespace {

using testing::Json;

// Milliseconds in one day (86,400,000), used to date a record two days back.
constexpr std::uint64_t kDayMs = 24ull * 60 * 60 * 1000;

// Changes every record of the data file with this key, wherever the file
// keeps its history, as a user editing the file would.
void edit_records(const std::string& data_file, const Json& key, const std::function<void(Json&)>& change) {
  // The parse result is dereferenced without a check, so the data file must hold valid JSON here.
  Json data = *domain::parse_json_strict(testing::read_file(data_file));
  // A node matches only when both its itemId and its timestampMs equal the key's; value() with a
  // null default makes nodes lacking either member fail to match. A matched record is changed and
  // not searched further.
  std::function<void(Json&)> visit = [&](Json& node) {
    if (node.is_object() && node.value("itemId", Json()) == key["itemId"] &&
        node.value("timestampMs", Json()) == key["timestampMs"]) {
      change(node);
      return;
    }
    // is_structured covers both objects and arrays, so records are found however deeply the file
    // nests its lists.
    if (node.is_structured()) {
      for (Json& child : node) visit(child);
    }
  };
  visit(data);
  // The app sees this rewrite only after it reloads the file, which is why the callers restart the
  // harness after editing.
  testing::write_file(data_file, data.dump());
}

// Two projects under one root, scanned and both reclaimed into the
// fixture's folder Trash.
class DeleteFromTrashTest : public testing::HarnessTest {
 protected:
  // Reclaims every item the scan found. The assertion guarantees the two records that key(),
  // request() and entry() index with 0 and 1.
  void populate() override {
    scan_projects({"alpha", "beta"}, 20000);
    std::vector<std::string> ids;
    const Json results = h->ok("get_scan_results");
    for (const Json& item : results["items"]) ids.push_back(item["id"]);
    records = h->ok("reclaim_items", {{"itemIds", ids}})["records"];
    ASSERT_EQ(records.size(), 2u);
  }

  // The identifying pair of record n, as the commands expect it in their request lists.
  Json key(std::size_t n) const {
    return {{"itemId", records[n]["itemId"]}, {"timestampMs", records[n]["timestampMs"]}};
  }
  // Builds {"records": [...]} from the chosen records' keys, in the order given.
  Json request(std::initializer_list<std::size_t> which) const {
    Json list = Json::array();
    for (const std::size_t n : which) list.push_back(key(n));
    return {{"records", list}};
  }
  // The folder inside the Trash that record n was moved to; the tests check it on disk.
  std::string entry(std::size_t n) const { return records[n]["trashPath"]; }

  Json records;
};

TEST_F(DeleteFromTrashTest, DeletesEachEntryForGoodAndRecordsIt) {
  // Record 0 is asked for twice, yet the answer holds two records and deletedCount is 2, so a
  // repeated key is handled once.
  Json twice = request({0, 1});
  twice["records"].push_back(key(0));
  const Json answer = h->ok("delete_from_trash", twice);
  ASSERT_EQ(answer["records"].size(), 2u);
  EXPECT_EQ(answer["deletedCount"], 2);
  EXPECT_EQ(answer["failedCount"], 0);
  // freedBytes must equal the two sizes summed with record 0 counted once; the check above 40000
  // makes sure the sum is not trivially small.
  const std::uint64_t sizes =
      records[0]["sizeBytes"].get<std::uint64_t>() + records[1]["sizeBytes"].get<std::uint64_t>();
  EXPECT_GT(sizes, 40000u);
  EXPECT_EQ(answer["freedBytes"], sizes);
  EXPECT_EQ(answer["records"][0]["freedBytes"], records[0]["sizeBytes"]);
  EXPECT_TRUE(answer.contains("freeBytesBefore") && answer.contains("freeBytesAfter")) << answer.dump();
  EXPECT_FALSE(testing::exists(entry(0)));
  EXPECT_FALSE(testing::exists(entry(1)));

  // The history is read after a restart, so deletedAtMs and freedBytes must have been written to
  // the data file, not only kept in memory.
  h->restart();
  h->application->wait_for_pending_commands();
  for (const Json& record : h->ok("get_reclaim_history")) {
    EXPECT_TRUE(record.contains("deletedAtMs")) << record.dump();
    EXPECT_EQ(record["freedBytes"], record["sizeBytes"]);
  }
  // After deletion for good, deleting again and putting back are each refused per record, and
  // trash presence reports the same two refusals for every entry.
  EXPECT_EQ(h->ok("delete_from_trash", request({0}))["records"][0]["error"], "It was deleted for good already.");
  EXPECT_EQ(h->ok("restore_items", request({1}))["records"][0]["error"],
            "It was deleted for good; it cannot be put back.");
  for (const Json& entry : h->ok("get_trash_presence")) {
    EXPECT_EQ(entry["putBackRefusal"], "It was deleted for good; it cannot be put back.") << entry.dump();
    EXPECT_EQ(entry["deleteForGoodRefusal"], "It was deleted for good already.") << entry.dump();
  }
}

// Each case arranges one situation, then asks to delete record 0. The deletion must be refused
// with the case's message, the folder outside the Trash must be untouched, record 1's entry must
// remain, and no record may gain deletedAtMs.
TEST_F(DeleteFromTrashTest, RefusesWhatIsNotTheMovedFolderAndDeletesNothingElse) {
  // The lambdas capture this by reference because its value is set inside the loop, after start()
  // has given h->dir for that case.
  std::string precious;  // outside the Trash, made afresh for each case
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::string message;
  } cases[] = {
      {"entry swapped for another folder",
       [this] {
         // The real entry is moved away and a new folder is made at the same path, so the path
         // matches while the folder is a different one.
         std::filesystem::rename(entry(0), h->dir / "moved-away");
         testing::write_file(entry(0) + "/user.txt", "keep");
       },
       "The Trash entry was replaced by something else; not deleting."},
      {"entry swapped for a link to a folder outside",
       [this, &precious] {
         std::filesystem::rename(entry(0), h->dir / "moved-away");
         // A symlink now sits at the entry's path and points outside the Trash; the refusal treats
         // this as no longer being in the Trash.
         testing::make_symlink(precious, entry(0));
       },
       "It is no longer in the Trash."},
      {"entry gone", [this] { std::filesystem::remove_all(entry(0)); }, "It is no longer in the Trash."},
      {"record edited to point at another path",
       [this, &precious] {
         // The record is given precious's device and inode so that its identity checks out; the
         // refusal must then come from the path lying outside the Trash.
         const auto identity = posix::dir_identity(precious);
         edit_records(h->data_file, key(0), [&](Json& record) {
           record["trashPath"] = precious;
           record["pathDev"] = identity->dev;
           record["pathIno"] = identity->ino;
           record.erase("pathBirthTimeNs");
           record.erase("pathGeneration");
         });
         // The restart makes the app load the edited record.
         h->restart();
       },
       ""},  // the refusal of a place outside the Trash, which names the fixture's folders
      {"record without the entry's identity",
       [this] {
         // With every identity member erased, the app has nothing to compare the folder against
         // and refuses.
         edit_records(h->data_file, key(0), [](Json& record) {
           for (const char* member : {"pathDev", "pathIno", "pathBirthTimeNs", "pathGeneration"}) record.erase(member);
         });
         h->restart();
       },
       "Quillbay cannot tell it is still the folder it moved; delete it from the Trash itself."},
      {"put back already", [this] { EXPECT_EQ(h->ok("restore_items", request({0}))["restoredCount"], 1); },
       "It was put back already."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // start() runs for each case, and precious is taken from h->dir only after that call.
    start();
    precious = h->dir / "precious";
    // An empty case message stands for the outside-the-Trash refusal, built from precious and
    // h->dir/"trash" so that it names this start's folders.
    const std::string message = !c.message.empty() ? c.message
                                                   : "Its recorded place is not in a Trash of yours (" + precious +
                                                         " is not in " + h->dir / "trash" + "); nothing was changed.";
    testing::write_file(precious + "/notes.txt", "mine");
    c.arrange();
    const Json answer = h->ok("delete_from_trash", request({0}));
    EXPECT_EQ(answer["records"][0]["error"], message);
    EXPECT_EQ(answer["deletedCount"], 0);
    EXPECT_EQ(testing::read_file(precious + "/notes.txt"), "mine");
    // user.txt exists only in the case that swapped the folder; where it exists, its content must
    // be unchanged.
    if (testing::exists(entry(0) + "/user.txt")) {
      EXPECT_EQ(testing::read_file(entry(0) + "/user.txt"), "keep");
    }
    EXPECT_TRUE(testing::exists(entry(1) + "/data.bin"));
    for (const Json& record : h->ok("get_reclaim_history")) EXPECT_FALSE(record.contains("deletedAtMs"));
  }
}

// An empty list and a malformed entry fail the whole command, while a well-formed key that matches
// no record yields an ok answer carrying a per-record error.
TEST_F(DeleteFromTrashTest, RefusesBadRequestsAndRunsNeverDuringAScan) {
  EXPECT_EQ(h->error("delete_from_trash", {{"records", Json::array()}}), "Nothing selected.");
  EXPECT_EQ(h->error("delete_from_trash", {{"records", Json::array({"x"})}}),
            "The command \"delete_from_trash\" needs \"records\" as a list of objects with \"itemId\" (a text) and "
            "\"timestampMs\" (a whole number).");
  EXPECT_EQ(h->ok("delete_from_trash",
                  {{"records", Json::array({{{"itemId", "x"}, {"timestampMs", 1u}}})}})["records"][0]["error"],
            "It is not in the history.");
  // The promise holds scan 2 inside the runner until release, so a scan is still running while
  // deletion is attempted.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Seams seams;
  // Only the scan with id 2 waits; every other scan goes straight to the default runner.
  seams.scan_runner = [released](const ScanJob& job, domain::EventSink& events) {
    if (job.scan_id == 2) released.wait();
    return default_scan_runner()(job, events);
  };
  start(std::move(seams));
  // start_scan answers with the new scan's id, which must be the 2 the runner blocks on.
  EXPECT_EQ(h->ok("start_scan"), 2);
  EXPECT_EQ(h->error("delete_from_trash", request({0})), "Wait for the current scan to finish first.");
  release.set_value();
  // Once scan 2 has finished, the entry is still there, proving that the refused request changed
  // nothing, and the same request now deletes it.
  h->sink.wait_for_completion(2);
  EXPECT_TRUE(testing::exists(entry(0)));
  EXPECT_EQ(h->ok("delete_from_trash", request({0}))["deletedCount"], 1);
}

// Record 0's timestamp is moved two days back in the data file. The deleteTrashedAfterDays
// preference then decides whether start-up deletes it: absent or 7 keeps it, 1 deletes it. Record
// 1 is always recent, so it must remain.
TEST_F(DeleteFromTrashTest, DeletesWhatIsOldEnoughAtStartAndTellsThePageOnce) {
  const std::uint64_t two_days_ago = posix::now_ms() - 2 * kDayMs;
  const Json old_key = {{"itemId", records[0]["itemId"]}, {"timestampMs", two_days_ago}};
  edit_records(h->data_file, key(0), [&](Json& record) { record["timestampMs"] = two_days_ago; });
  const struct {
    Json preferences;
    bool deleted;
  } cases[] = {
      {{{"theme", "system"}}, false},
      {{{"theme", "system"}, {"deleteTrashedAfterDays", 7}}, false},
      {{{"theme", "system"}, {"deleteTrashedAfterDays", 1}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferences.dump());
    // The first restart loads the edited data file. The second runs the start-up deletion under
    // the preference just set, and waiting for pending commands lets it finish before the disk is
    // checked.
    h->restart();
    h->ok("set_preferences", {{"preferences", c.preferences}});
    h->restart();
    h->application->wait_for_pending_commands();
    EXPECT_EQ(testing::exists(entry(0)), !c.deleted);
    EXPECT_TRUE(testing::exists(entry(1)));  // moved just now
    // take_trash_notice answers null when start-up deleted nothing.
    const Json notice = h->ok("take_trash_notice");
    if (!c.deleted) {
      EXPECT_TRUE(notice.is_null()) << notice.dump();
      continue;
    }
    std::size_t told = 0;
    for (const auto& event : h->sink.events()) told += event.name == "trash://deleted" ? 1u : 0u;
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(notice["deletedCount"], 1);
    EXPECT_EQ(notice["records"][0]["itemId"], old_key["itemId"]);
    EXPECT_TRUE(h->ok("take_trash_notice").is_null());
    const Json history = h->ok("get_reclaim_history");
    // Only the record whose timestamp was moved back may carry deletedAtMs.
    for (const Json& record : history) {
      EXPECT_EQ(record.contains("deletedAtMs"), record["timestampMs"] == two_days_ago) << record.dump();
    }
  }
}

}  // namespace
}  // namespace quillbay::app
