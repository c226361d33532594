// Reclaim and put back through the commands, with the real Trash in a
// temporary user data folder (what XDG_DATA_HOME names).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "platform/linux/freedesktop_trash.h"
#include "posix/file_system.h"
#include "store/store.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"

namespace quillbay::platform {
namespace {

namespace support = quillbay::testing;
using support::Json;

// Every entry below `folder` by relative path: its kind, mode, inode and
// content (a link's target), so that a folder put back can be compared with
// what it was.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " ";
    if (entry.is_symlink()) {
      facts += std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      facts += support::read_file(entry.path());
    }
    entries[std::filesystem::relative(entry.path(), folder).string()] = facts;
  }
  return entries;
}

// Two projects under one root, scanned, with the real Trash in the
// fixture's own data folder.
class RestoreFromTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support::make_dirs(xdg / "home");
    for (const char* name : {"alpha", "beta"}) support::make_js_project(root + "/" + name, 20000, "package-lock.json");
    support::write_file(root + "/alpha/node_modules/left-pad/index.js", "module.exports = 1;\n");
    support::make_symlink("left-pad/index.js", root + "/alpha/node_modules/main.js");
    ::chmod((root + "/alpha/node_modules/left-pad/index.js").c_str(), 0640);
    h.ok("add_scan_root", {{"path", root}});
    rescan();
  }

  void rescan() {
    h.scan();
    const Json results = h.ok("get_scan_results");
    for (const Json& item : results["items"]) ids[item["name"]] = item["id"];
  }

  // Reclaims the named project's node_modules; its history record.
  Json reclaim(const std::string& name) {
    const Json outcome = h.ok("reclaim_items", {{"itemIds", {ids[name]}}});
    EXPECT_EQ(outcome["records"].size(), 1u);
    return outcome["records"].empty() ? Json() : outcome["records"][0];
  }

  static Json key_of(const Json& record) {
    return {{"itemId", record["itemId"]}, {"timestampMs", record["timestampMs"]}};
  }

  Json restore(const std::vector<Json>& records) {
    Json keys = Json::array();
    for (const Json& record : records) keys.push_back(key_of(record));
    return h.ok("restore_items", {{"records", keys}});
  }

  // The one result's error of restoring `record` ("" when it was put back).
  std::string restore_error(const Json& record) {
    const Json answer = restore({record});
    return answer["records"][0].value("error", "");
  }

  // The record's entry in get_trash_presence; null when not listed.
  Json answer_of(const Json& record) {
    const Json presence = h.ok("get_trash_presence");
    for (const Json& entry : presence) {
      if (entry["itemId"] == record["itemId"] && entry["timestampMs"] == record["timestampMs"]) return entry;
    }
    return nullptr;
  }

  // inTrash of the record in get_trash_presence; absent when not listed.
  std::optional<bool> presence_of(const Json& record) {
    const Json answer = answer_of(record);
    return answer.is_null() ? std::nullopt : std::optional(answer["inTrash"].get<bool>());
  }

  // Makes alpha's node_modules afresh and reclaims it, for one case of a
  // table; its history record.
  Json reclaim_alpha_afresh() {
    support::make_js_project(root + "/alpha", 20000, "package-lock.json");
    rescan();
    return reclaim("alpha");
  }

  // Clears what one case of a table left: the Trash, alpha, and the folders
  // a case parks things in.
  void clear_case() {
    for (const std::string& folder : {xdg / "data/Trash", h.dir / "parked", h.dir / "elsewhere", root + "/alpha"}) {
      std::filesystem::remove_all(folder);
    }
  }

  // Changes the newest history record in the data file, as another release
  // or a damaged file might have left it, and restarts.
  void edit_newest_record(const std::function<void(domain::ReclaimRecord&)>& edit) {
    store::AppData data = store::load(h.data_file);
    ASSERT_FALSE(data.reclaim_history.empty());
    edit(data.reclaim_history.back());
    ASSERT_TRUE(store::save(h.data_file, data).has_value());
    h.restart();
  }

  std::string trash_info(const Json& record) const {
    const std::string entry = record["trashPath"];
    return xdg / ("data/Trash/info/" + std::filesystem::path(entry).filename().string() + ".trashinfo");
  }

  support::TempDir xdg;
  FreedesktopTrash trash{xdg / "home", xdg / "data"};
  support::AppHarness h{{}, &trash};
  const std::string root = h.dir / "root";
  std::map<std::string, std::string> ids;
};

TEST_F(RestoreFromTrashTest, PutsTheFolderBackByteForByteWithTheSameInode) {
  const std::string folder = root + "/alpha/node_modules";
  const auto identity = posix::dir_identity(folder);
  const auto before = snapshot(folder);

  const Json record = reclaim("alpha");
  ASSERT_TRUE(record["success"].get<bool>()) << record.dump();
  EXPECT_EQ(record["trashPath"], xdg / "data/Trash/files/node_modules");
  EXPECT_FALSE(support::exists(folder));
  EXPECT_TRUE(support::exists(trash_info(record)));
  EXPECT_EQ(presence_of(record), true);

  const Json answer = restore({record});
  EXPECT_EQ(answer["restoredCount"], 1);
  EXPECT_EQ(answer["failedCount"], 0);
  EXPECT_EQ(answer["records"][0]["success"], true);
  EXPECT_EQ(answer["records"][0]["path"], folder);

  EXPECT_EQ(posix::dir_identity(folder), identity);
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_FALSE(support::exists(record["trashPath"]));
  EXPECT_FALSE(support::exists(trash_info(record)));

  const Json stored = h.ok("get_reclaim_history")[0];
  ASSERT_TRUE(stored.contains("restoredAtMs")) << stored.dump();
  EXPECT_GE(stored["restoredAtMs"].get<std::uint64_t>(), record["timestampMs"].get<std::uint64_t>());
  EXPECT_EQ(presence_of(record), false);
  h.restart();
  EXPECT_EQ(h.ok("get_reclaim_history")[0], stored);
}

TEST_F(RestoreFromTrashTest, PutsBackEveryItemOfAReclaimOneByOne) {
  const Json outcome = h.ok("reclaim_items", {{"itemIds", {ids["alpha"], ids["beta"]}}});
  ASSERT_EQ(outcome["failedCount"], 0);
  // Both are named node_modules: the second entry gets the next number.
  EXPECT_EQ(outcome["records"][1]["trashPath"], xdg / "data/Trash/files/node_modules.2");

  const Json answer = restore({outcome["records"][0], outcome["records"][1]});
  EXPECT_EQ(answer["restoredCount"], 2);
  EXPECT_TRUE(support::exists(root + "/alpha/node_modules/left-pad/index.js"));
  EXPECT_TRUE(support::exists(root + "/beta/node_modules/data.bin"));
  const Json history = h.ok("get_reclaim_history");
  for (const Json& record : history) EXPECT_TRUE(record.contains("restoredAtMs"));
  EXPECT_TRUE(std::filesystem::is_empty(xdg / "data/Trash/files"));
  EXPECT_TRUE(std::filesystem::is_empty(xdg / "data/Trash/info"));
}

// Each refusal leaves the Trash entry and whatever is at the original path
// as they were.
TEST_F(RestoreFromTrashTest, RefusesAndChangesNothing) {
  const std::string folder = root + "/alpha/node_modules";
  struct Case {
    std::string name;
    std::function<void(const Json& record)> change;
    std::string message;
    bool in_trash;  // what the presence check says afterwards
  };
  const std::string occupied = "Something new is already at " + folder + "; nothing was changed.";
  const Case cases[] = {
      {"emptied Trash",
       [&](const Json& record) {
         std::filesystem::remove_all(record["trashPath"].get<std::string>());
         std::filesystem::remove(trash_info(record));
       },
       "It is no longer in the Trash.", false},
      {"restored by hand",
       [&](const Json& record) { std::filesystem::rename(record["trashPath"].get<std::string>(), folder); },
       "It is no longer in the Trash.", false},
      {"entry swapped for a link",
       [&](const Json& record) {
         const std::string entry = record["trashPath"];
         std::filesystem::rename(entry, h.dir / "parked");
         support::make_symlink(h.dir / "parked", entry);
       },
       "It is no longer in the Trash.", false},
      {"record names another path",
       [&](const Json& record) {
         support::write_file(trash_info(record),
                             "[Trash Info]\nPath=" + root + "/beta/node_modules\nDeletionDate=2026-01-01T00:00:00\n");
       },
       "It is no longer in the Trash.", false},
      {"record removed", [&](const Json& record) { std::filesystem::remove(trash_info(record)); },
       "It is no longer in the Trash.", false},
      {"new empty folder at the path", [&](const Json&) { support::make_dirs(folder); }, occupied, true},
      {"new file at the path", [&](const Json&) { support::write_file(folder, "new"); }, occupied, true},
      {"link at the path", [&](const Json&) { support::make_symlink(h.dir / "nowhere", folder); }, occupied, true},
      {"parent removed", [&](const Json&) { std::filesystem::remove_all(root + "/alpha"); },
       "The folder it came from no longer exists.", true},
      {"parent became a link",
       [&](const Json&) {
         std::filesystem::rename(root + "/alpha", h.dir / "parked");
         support::make_symlink(h.dir / "parked", root + "/alpha");
       },
       "The folder it came from is now a link or was moved; it stays in the Trash so that it cannot land elsewhere.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json record = reclaim_alpha_afresh();
    ASSERT_TRUE(record["success"].get<bool>()) << record.dump();
    c.change(record);
    const std::string entry = record["trashPath"];
    const bool had_entry = support::exists(entry);
    const auto fixture_before = snapshot(h.dir.path());
    const auto trash_before = snapshot(xdg.path());

    EXPECT_EQ(restore_error(record), c.message);
    EXPECT_EQ(presence_of(record), c.in_trash);
    EXPECT_EQ(support::exists(entry), had_entry);
    EXPECT_EQ(snapshot(h.dir.path()), fixture_before);
    EXPECT_EQ(snapshot(xdg.path()), trash_before);
    EXPECT_FALSE(h.ok("get_reclaim_history")[0].contains("restoredAtMs"));

    clear_case();
  }
}

// The core's one answer for each record: whether it can be put back and
// deleted for good, with the reason when not; the same reasons the commands
// give when asked to do it anyway.
TEST_F(RestoreFromTrashTest, TheAnswerForEachRecordSaysWhetherAndWhyNot) {
  const std::string folder = root + "/alpha/node_modules";
  const std::string gone = "It is no longer in the Trash.";
  const std::string done = "It was put back already.";
  struct Case {
    std::string name;
    std::function<void(const Json& record)> change;
    std::string put_back_refusal;  // "" when it can be put back
    std::string delete_refusal;    // "" when it can be deleted for good
  };
  const Case cases[] = {
      {"in the Trash", [](const Json&) {}, "", ""},
      {"something new where it came from", [&](const Json&) { support::make_dirs(folder); }, "", ""},
      {"gone from the Trash",
       [&](const Json& record) {
         std::filesystem::remove_all(record["trashPath"].get<std::string>());
         std::filesystem::remove(trash_info(record));
       },
       gone, gone},
      {"its Trash entry replaced by another folder",
       [&](const Json& record) {
         const std::string entry = record["trashPath"];
         std::filesystem::rename(entry, h.dir / "parked");
         support::make_dirs(entry);
       },
       gone, "The Trash entry was replaced by something else; not deleting."},
      {"put back already", [&](const Json& record) { ASSERT_EQ(restore_error(record), ""); }, done, done},
      {"deleted for good",
       [&](const Json& record) {
         ASSERT_EQ(h.ok("delete_from_trash", {{"records", {key_of(record)}}})["deletedCount"], 1);
       },
       "It was deleted for good; it cannot be put back.", "It was deleted for good already."},
      {"its Trash place not recorded",
       [&](const Json&) { edit_newest_record([](domain::ReclaimRecord& r) { r.trash_path.reset(); }); },
       "Its place in the Trash was not recorded; restore it from the Trash itself.",
       "Its place in the Trash was not recorded; delete it from the Trash itself."},
      {"its folder's identity not recorded",
       [&](const Json&) { edit_newest_record([](domain::ReclaimRecord& r) { r.identity.reset(); }); }, "",
       "Quillbay cannot tell it is still the folder it moved; delete it from the Trash itself."},
      {"its Trash place not the user's",
       [&](const Json&) {
         support::make_dirs(h.dir / "elsewhere/files/node_modules");
         edit_newest_record([&](domain::ReclaimRecord& r) { r.trash_path = h.dir / "elsewhere/files/node_modules"; });
       },
       "Its recorded place is not in a Trash of yours (", "Its recorded place is not in a Trash of yours ("},
  };
  // The refusal as the answer gives it, cut to the length of `expected` (a
  // refusal naming a place is compared up to the place).
  const auto refusal = [](const Json& answer, const char* member, const std::string& expected) {
    return answer.value(member, std::string()).substr(0, expected.empty() ? std::string::npos : expected.size());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json record = reclaim_alpha_afresh();
    ASSERT_TRUE(record["success"].get<bool>()) << record.dump();
    c.change(record);

    const Json answer = answer_of(record);
    ASSERT_TRUE(answer.is_object()) << "every record that moved a folder to the Trash is answered";
    EXPECT_EQ(answer["inTrash"], c.put_back_refusal.empty()) << answer.dump();
    EXPECT_EQ(answer.contains("putBackRefusal"), !c.put_back_refusal.empty()) << answer.dump();
    EXPECT_EQ(refusal(answer, "putBackRefusal", c.put_back_refusal), c.put_back_refusal);
    EXPECT_EQ(answer["canDeleteForGood"], c.delete_refusal.empty()) << answer.dump();
    EXPECT_EQ(answer.contains("deleteForGoodRefusal"), !c.delete_refusal.empty()) << answer.dump();
    EXPECT_EQ(refusal(answer, "deleteForGoodRefusal", c.delete_refusal), c.delete_refusal);
    // Asked to do it anyway, the command refuses with the very same reason.
    if (!c.put_back_refusal.empty()) {
      EXPECT_EQ(restore_error(record), answer["putBackRefusal"]);
    }

    clear_case();
  }
}

// Only records that moved a folder to the Trash are answered: a failed
// reclaim moved nothing, and Docker deleted its objects for good.
TEST_F(RestoreFromTrashTest, RecordsThatMovedNothingToTheTrashAreNotAnswered) {
  std::filesystem::remove(root + "/beta/package.json");
  const Json failed = reclaim("beta");
  ASSERT_FALSE(failed["success"].get<bool>());
  domain::ReclaimRecord docker;
  docker.item_id = "00000000000000dd";
  docker.timestamp_ms = 2000;
  docker.path = "docker image sha256:abc";
  docker.category = domain::ScanCategory::Docker;
  docker.success = true;
  store::AppData data = store::load(h.data_file);
  data.reclaim_history.push_back(docker);
  ASSERT_TRUE(store::save(h.data_file, data).has_value());
  h.restart();

  const Json docker_key = {{"itemId", docker.item_id}, {"timestampMs", docker.timestamp_ms}};
  EXPECT_EQ(h.ok("get_trash_presence"), Json::array());
  EXPECT_EQ(restore_error(docker_key), "It was deleted for good; it cannot be put back.");
  EXPECT_EQ(h.ok("delete_from_trash", {{"records", {docker_key}}})["records"][0]["error"],
            "It was deleted for good already.");
}

// A record written before the folder's identity was kept is put back as
// before, by the Trash's record alone.
TEST_F(RestoreFromTrashTest, RecordsWithoutAnIdentityArePutBackAsBefore) {
  const Json record = reclaim("alpha");
  store::AppData data = store::load(h.data_file);
  ASSERT_EQ(data.reclaim_history.size(), 1u);
  ASSERT_TRUE(data.reclaim_history[0].identity.has_value());
  data.reclaim_history[0].identity.reset();
  ASSERT_TRUE(store::save(h.data_file, data).has_value());
  h.restart();
  EXPECT_FALSE(h.ok("get_reclaim_history")[0].contains("pathIno"));
  EXPECT_EQ(presence_of(record), true);
  EXPECT_EQ(restore_error(record), "");
}

// A FIFO in place of the Trash's record is not a record: reading it must
// stall neither the presence check nor put back.
TEST_F(RestoreFromTrashTest, AFifoInPlaceOfTheRecordStallsNothing) {
  const Json record = reclaim("alpha");
  const std::string info = trash_info(record);
  std::filesystem::remove(info);
  ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0);
  auto answers = std::async(std::launch::async, [&] { return std::pair(presence_of(record), restore_error(record)); });
  if (answers.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "stalled on the FIFO";
    // A writer opening the FIFO releases a reader waiting on it.
    while (answers.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      const int writer = ::open(info.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
  }
  const auto [presence, error] = answers.get();
  EXPECT_EQ(presence, false);
  EXPECT_EQ(error, "It is no longer in the Trash.");
  EXPECT_TRUE(support::exists(record["trashPath"]));
  EXPECT_FALSE(support::exists(root + "/alpha/node_modules"));
}

// A record whose Trash place is a folder merely named like a Trash (here a
// cloned project's .Trash-<uid>, holding a record of its own) is neither
// put back, nor deleted for good, nor offered.
TEST_F(RestoreFromTrashTest, ARecordPlacedInAFolderOnlyNamedLikeATrashIsLeftAlone) {
  const std::string project = root + "/beta";
  const std::string fake = project + "/.Trash-" + std::to_string(::geteuid());
  const std::string entry = fake + "/files/node_modules";
  support::write_file(entry + "/work.txt", "someone's work");
  support::write_file(fake + "/info/node_modules.trashinfo",
                      "[Trash Info]\nPath=gone/node_modules\nDeletionDate=2026-01-01T00:00:00\n");
  support::make_dirs(project + "/gone");
  domain::ReclaimRecord planted;
  planted.item_id = "00000000000000aa";
  planted.timestamp_ms = 1000;
  planted.path = project + "/gone/node_modules";
  planted.size_bytes = 14;
  planted.success = true;
  planted.trash_path = entry;
  planted.identity = posix::dir_identity(entry);
  store::AppData data = store::load(h.data_file);
  data.reclaim_history.push_back(planted);
  ASSERT_TRUE(store::save(h.data_file, data).has_value());
  h.restart();

  const Json record = {{"itemId", planted.item_id}, {"timestampMs", planted.timestamp_ms}};
  const std::string refusal = "Its recorded place is not in a Trash of yours (" + project +
                              " is not the top of a volume); nothing was changed.";
  EXPECT_EQ(restore_error(record), refusal);
  EXPECT_EQ(presence_of(record), false);
  const Json deleted = h.ok("delete_from_trash", {{"records", {key_of(record)}}});
  EXPECT_EQ(deleted["records"][0].value("error", ""), refusal);
  EXPECT_EQ(support::read_file(entry + "/work.txt"), "someone's work");
  EXPECT_FALSE(support::exists(project + "/gone/node_modules"));
  const Json stored = h.ok("get_reclaim_history")[0];
  EXPECT_FALSE(stored.contains("restoredAtMs") || stored.contains("deletedAtMs")) << stored.dump();
}

TEST_F(RestoreFromTrashTest, RefusesRecordsThatCannotBePutBack) {
  const Json record = reclaim("alpha");
  EXPECT_EQ(restore_error(record), "");
  EXPECT_EQ(restore_error(record), "It was put back already.");

  std::filesystem::remove(root + "/beta/package.json");
  const Json failed = reclaim("beta");
  ASSERT_FALSE(failed["success"].get<bool>());
  EXPECT_EQ(restore_error(failed), "It was never moved to the Trash.");

  const Json unknown = {{"itemId", "0000000000000000"}, {"timestampMs", 1u}};
  EXPECT_EQ(restore_error(unknown), "It is not in the history.");
  EXPECT_EQ(restore({unknown})["records"][0].contains("path"), false);
}

// A record written before the Trash place was kept reads as before and is
// refused with its reason; nothing is asked of the Trash for it.
TEST_F(RestoreFromTrashTest, OldRecordsWithoutATrashPlaceAreRefused) {
  const Json record = reclaim("alpha");
  store::AppData data = store::load(h.data_file);
  ASSERT_EQ(data.reclaim_history.size(), 1u);
  data.reclaim_history[0].trash_path.reset();
  ASSERT_TRUE(store::save(h.data_file, data).has_value());
  h.restart();

  EXPECT_FALSE(h.ok("get_reclaim_history")[0].contains("trashPath"));
  EXPECT_EQ(restore_error(record), "Its place in the Trash was not recorded; restore it from the Trash itself.");
  EXPECT_EQ(presence_of(record), false);
  EXPECT_TRUE(support::exists(xdg / "data/Trash/files/node_modules"));
}

}  // namespace
}  // namespace quillbay::platform
