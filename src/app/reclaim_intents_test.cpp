#include "app/reclaim_intents.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "domain/item_id.h"
#include "posix/file_system.h"
#include "posix/process.h"
#include "store/store.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/harness_test.h"

namespace quillbay::app {
namespace {

using testing::Json;

// The id of a process that has ended.
std::int64_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return child;
}

class ReclaimIntentsTest : public testing::HarnessTest {
 protected:
  void populate() override { scan_projects({"alpha", "beta", "gamma", "delta", "epsilon", "zeta"}, 20000); }

  std::string folder(const std::string& name) const { return root + "/" + name + "/node_modules"; }

  // The intent process `process_id` wrote before moving `name`'s folder.
  domain::ReclaimIntent intent(const std::string& name, std::int64_t process_id) const {
    domain::ReclaimRecord planned;
    planned.item_id = domain::item_id(domain::ScanCategory::NodeModules, folder(name));
    planned.timestamp_ms = 5000;
    planned.path = folder(name);
    planned.size_bytes = 20000;
    planned.identity = posix::dir_identity(folder(name));
    EXPECT_TRUE(planned.identity.has_value()) << name;
    return {planned, process_id};
  }

  // Moves `name`'s folder as the process that announced it did.
  void move(const std::string& name) {
    ASSERT_TRUE(h->trash.move_to_trash(folder(name), *posix::dir_identity(folder(name))).has_value());
  }

  // The history by item path.
  std::map<std::string, Json> history_by_path() {
    std::map<std::string, Json> records;
    for (const Json& record : h->ok("get_reclaim_history")) {
      EXPECT_FALSE(records.contains(record["path"])) << "two records of " << record["path"];
      records[record["path"]] = record;
    }
    return records;
  }
};

// A process killed between its moves and their records left intents; the
// next start finds each folder in the Trash or drops the intent.
TEST_F(ReclaimIntentsTest, ALaterStartRecordsWhatTheTrashHoldsAndDropsTheRest) {
  const std::int64_t killed = ended_process();
  const std::int64_t running = 1;  // init never ends
  store::AppData data = store::load(h->data_file);
  for (const char* name : {"alpha", "beta", "gamma", "epsilon"}) data.reclaim_intents.push_back(intent(name, killed));
  data.reclaim_intents.push_back(intent("delta", running));
  // An earlier process with this process's id left one too.
  data.reclaim_intents.push_back(intent("zeta", posix::current_process_id()));
  domain::ReclaimRecord recorded = intent("epsilon", killed).record;
  const std::uint64_t alpha_inode = intent("alpha", killed).record.identity->ino;
  move("alpha");    // moved, never recorded
  move("gamma");    // moved, then removed from the Trash
  move("delta");    // its process still works on it
  move("epsilon");  // moved and recorded already
  move("zeta");
  std::filesystem::remove_all(h->trash.entry(1));
  recorded.success = true;
  recorded.trash_path = h->trash.entry(3);
  data.reclaim_history.push_back(recorded);
  ASSERT_TRUE(store::save(h->data_file, data).has_value());

  h->restart();
  auto history = history_by_path();
  EXPECT_EQ(history.size(), 3u);
  for (const auto& [name, entry] : {std::pair{"alpha", 0}, {"epsilon", 3}, {"zeta", 4}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(history.contains(folder(name)));
    const Json& record = history[folder(name)];
    EXPECT_EQ(record["success"], true);
    EXPECT_EQ(record["trashPath"], h->trash.entry(static_cast<std::size_t>(entry)));
    EXPECT_EQ(record["timestampMs"], 5000);
  }
  EXPECT_EQ(history[folder("alpha")]["pathIno"], alpha_inode);

  // The settled file keeps only the running process's intent, and the
  // recorded folder can be put back.
  h->application->wait_for_pending_commands();
  const store::AppData saved = store::load(h->data_file);
  ASSERT_EQ(saved.reclaim_intents.size(), 1u);
  EXPECT_EQ(saved.reclaim_intents[0].record.path, folder("delta"));
  EXPECT_EQ(saved.reclaim_history.size(), 3u);
  const Json alpha = history[folder("alpha")];
  const Json restored =
      h->ok("restore_items", {{"records", {{{"itemId", alpha["itemId"]}, {"timestampMs", alpha["timestampMs"]}}}}});
  EXPECT_EQ(restored["restoredCount"], 1) << restored.dump();
  EXPECT_TRUE(testing::exists(folder("alpha") + "/data.bin"));
  EXPECT_TRUE(testing::exists(folder("beta")));
}

TEST_F(ReclaimIntentsTest, IntentsAreSavedBeforeTheMovesAndReplacedByTheirRecords) {
  std::vector<std::vector<std::string>> announced;  // the paths the file announces at each move
  Seams seams;
  seams.reclaim_hooks.before_move = [this, &announced](std::size_t, const reclaim::ValidatedTarget&) {
    std::vector<std::string> paths;
    for (const domain::ReclaimIntent& intent : store::load(h->data_file).reclaim_intents) {
      EXPECT_EQ(intent.process_id, posix::current_process_id());
      paths.push_back(intent.record.path);
    }
    announced.push_back(paths);
  };
  h->restart(seams);
  h->scan();
  std::vector<std::string> ids;

  const Json results = h->ok("get_scan_results");
  for (const Json& item : results["items"]) {
    if (item["name"] == "alpha" || item["name"] == "beta") ids.push_back(item["id"]);
  }
  const Json outcome = h->ok("reclaim_items", {{"itemIds", ids}});
  ASSERT_EQ(outcome["records"].size(), 2u);
  ASSERT_EQ(announced.size(), 2u);
  for (const auto& paths : announced) {
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
              (std::set<std::string>{folder("alpha"), folder("beta")}));
  }
  const store::AppData saved = store::load(h->data_file);
  EXPECT_TRUE(saved.reclaim_intents.empty());
  EXPECT_EQ(saved.reclaim_history.size(), 2u);
}

}  // namespace
}  // namespace quillbay::app
