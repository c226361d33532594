/*
 * Drives the settings commands end to end through AppHarness, which dispatches a named command
 * with JSON arguments and gives back its reply or its error text, and can restart the application
 * on the same data file. The tests check the defaults on first start, the refusals and their exact
 * messages, the canonical storing of scan roots, the pruning of scan results when a root goes, the
 * merging of preferences, and what happens when another process holds the data file's lock or the
 * data folder cannot be written. Each test builds its own harness and temporary folders.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/application.h"
#include "posix/file_system.h"
#include "store/store.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/unprivileged.h"

namespace quillbay::app {
namespace {

using testing::AppHarness;
using testing::Json;

// Reading commands alone must never create the data file, which the check on h.data_file shows
// after three reads.
TEST(FirstStart, AnswersDefaultsAndWritesNothing) {
  AppHarness h;
  // The whole dump is compared, so the member order counts too: it is the order in which
  // get_settings sets the members, and homeFolder appears because the harness home is valid UTF-8.
  EXPECT_EQ(h.ok("get_settings").dump(),
            R"({"scanRoots":[],"lastScanMs":null,"preferences":{"theme":"system"},"homeFolder":")" + h.home + "\"}");
  EXPECT_EQ(h.ok("get_scan_results").dump(), R"({"status":"idle","scanId":0,"items":[],"summary":null})");
  EXPECT_EQ(h.ok("get_reclaim_history"), Json::array());
  EXPECT_FALSE(testing::exists(h.data_file));
}

// A scanRoots that is not a list makes the file unreadable: on restart it is kept beside the data
// file under a name starting "quillbay.json.bak.", and dataFileNotice carries only that name.
TEST(GetSettings, TellsOnceStartedFromAnUnreadableFileWhereTheOldFileWasKept) {
  AppHarness h;
  testing::write_file(h.data_file, R"({"scanRoots":"not a list"})");
  h.restart();
  const Json settings = h.ok("get_settings");
  ASSERT_TRUE(settings.contains("dataFileNotice")) << settings.dump();
  const std::string backup = settings["dataFileNotice"]["backupFileName"];
  EXPECT_TRUE(backup.starts_with("quillbay.json.bak.")) << backup;
  EXPECT_EQ(settings["dataFileNotice"].size(), 1u);
  EXPECT_EQ(testing::read_file(std::filesystem::path(h.data_file).parent_path() / backup),
            R"({"scanRoots":"not a list"})");
  // The notice comes from the load at start, so every later get_settings in this process gives the
  // same reply.
  EXPECT_EQ(h.ok("get_settings"), settings);  // for the life of this process

  // The next start reads the file the first save wrote: nothing to tell.
  h.ok("set_preferences", {{"preferences", {{"theme", "dark"}}}});
  h.restart();
  EXPECT_FALSE(h.ok("get_settings").contains("dataFileNotice"));
}

// Every case must be refused with its message before the command runs, and the empty roots and
// missing data file afterwards show that none of them ran.
TEST(Dispatcher, RefusesUnknownCommandsAndBadArgumentsBeforeRunning) {
  AppHarness h;
  struct Case {
    const char* command;
    Json args;
    const char* message;
  };
  // The cases are: arguments given as null, a path that is a number, a misspelt argument name,
  // preferences given as text, a theme that is not a text, a list mixing a text and a number,
  // arguments given as an array, and an unknown command.
  const Case cases[] = {
      {"add_scan_root", nullptr, R"(The command "add_scan_root" needs the argument "path" as a text.)"},
      {"add_scan_root", Json{{"path", 5}}, R"(The command "add_scan_root" needs the argument "path" as a text.)"},
      {"remove_scan_root", Json{{"paths", "/x"}},
       R"(The command "remove_scan_root" needs the argument "path" as a text.)"},
      {"set_preferences", Json{{"preferences", "dark"}},
       R"(The command "set_preferences" needs the argument "preferences" as an object.)"},
      {"set_preferences", Json{{"preferences", {{"theme", 1}}}},
       R"(The command "set_preferences" needs "preferences" with "theme" as a text.)"},
      {"reclaim_items", Json{{"itemIds", {"a", 1}}},
       R"(The command "reclaim_items" needs the argument "itemIds" as a list of texts.)"},
      {"reveal_item", Json::array(), R"(The arguments of "reveal_item" must be a JSON object.)"},
      {"delete_everything", nullptr, R"(Unknown command "delete_everything".)"},
  };
  // The command name is streamed so that a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(h.error(c.command, c.args), c.message) << c.command;
  EXPECT_EQ(h.ok("get_settings")["scanRoots"], Json::array());
  EXPECT_FALSE(testing::exists(h.data_file));
}

// The paths run through checked_scan_root's checks in order: relative ones (the empty one and "~"
// too) fail the absolute test, a removed folder fails canonicalising, a file fails the folder
// test, and "/" or anything that canonicalises to it, such as "/tmp/..", fails the whole-disk
// test.
TEST(AddScanRoot, RefusesWithTheUsersMessagesInOrder) {
  AppHarness h;
  testing::write_file(h.dir / "a-file", "x");
  // Making the folder and then removing it gives a path that names nothing.
  testing::make_dirs(h.dir / "deleted");
  std::filesystem::remove(h.dir / "deleted");
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"projects/web", "Please choose a folder using the folder picker."},
      {"", "Please choose a folder using the folder picker."},
      {"~/projects", "Please choose a folder using the folder picker."},
      {h.dir / "deleted", "That folder could not be found."},
      {h.dir / "a-file", "Scan roots must be folders."},
      {"/", "Scanning the entire disk is not supported. Choose the folder where your projects live."},
      {"/tmp/..", "Scanning the entire disk is not supported. Choose the folder where your projects live."},
  };
  for (const Case& c : cases) EXPECT_EQ(h.error("add_scan_root", {{"path", c.path}}), c.message) << c.path;
  // No refusal saves, so no data file appears.
  EXPECT_FALSE(testing::exists(h.data_file));
}

// A path through a symlink, with a trailing slash, is stored as the canonical path of the real
// folder; adding that canonical form again matches by paths_equal and is not stored twice; the
// restart shows the root was saved.
TEST(AddScanRoot, StoresCanonicalPathsOnceAndSavesThem) {
  AppHarness h;
  testing::make_dirs(h.dir / "real/projects");
  testing::make_symlink(h.dir / "real", h.dir / "linked");
  const std::string canonical = *posix::canonicalize(h.dir / "real/projects");

  Json settings = h.ok("add_scan_root", {{"path", h.dir / "linked/projects/"}});
  EXPECT_EQ(settings["scanRoots"], Json::array({canonical}));
  settings = h.ok("add_scan_root", {{"path", canonical}});
  EXPECT_EQ(settings["scanRoots"], Json::array({canonical}));
  // add_scan_root replies with get_settings, so its reply equals a later get_settings.
  EXPECT_EQ(settings, h.ok("get_settings"));

  h.restart();
  EXPECT_EQ(h.ok("get_settings")["scanRoots"], Json::array({canonical}));
}

// Read only up to the NUL, these paths would name the root already stored; holds_nul refuses them
// first with the not-found message, for add and remove alike, and the one root stays.
TEST(ScanRoots, APathWithANulIsRefusedNotCutShort) {
  AppHarness h;
  testing::make_dirs(h.dir / "one");
  h.ok("add_scan_root", {{"path", h.dir / "one"}});
  const std::string cut = h.dir / "one" + std::string(1, '\0') + "/../../etc";
  EXPECT_EQ(h.error("add_scan_root", {{"path", cut}}), "That folder could not be found.");
  EXPECT_EQ(h.error("remove_scan_root", {{"path", h.dir / "one" + std::string(1, '\0') + "x"}}),
            "That folder could not be found.");
  EXPECT_EQ(h.ok("get_settings")["scanRoots"], Json::array({*posix::canonicalize(h.dir / "one")}));
}

// Once the folder is gone canonicalize fails, so remove_scan_root compares the text as given with
// each stored root; the stored text still matches.
TEST(RemoveScanRoot, RemovesByStoredTextWhenTheFolderIsGone) {
  AppHarness h;
  testing::make_dirs(h.dir / "gone");
  testing::make_dirs(h.dir / "kept");
  h.ok("add_scan_root", {{"path", h.dir / "gone"}});
  h.ok("add_scan_root", {{"path", h.dir / "kept"}});
  const Json stored = h.ok("get_settings")["scanRoots"];
  std::filesystem::remove(h.dir / "gone");
  EXPECT_EQ(h.ok("remove_scan_root", {{"path", stored[0]}})["scanRoots"], Json::array({stored[1]}));
  // Removing a root that is not configured succeeds and changes nothing.
  EXPECT_EQ(h.ok("remove_scan_root", {{"path", "/not/a/root"}})["scanRoots"], Json::array({stored[1]}));
}

// Two JavaScript projects under two roots and a derived-data folder under home give three items;
// the derived-data item is not found under scan roots, so drop_items_outside_roots keeps it
// through both removals.
TEST(RemoveScanRoot, DropsJavaScriptItemsOutsideRemainingRootsAndRecomputesTheSummary) {
  AppHarness h;
  testing::make_js_project(h.dir / "one/app", 40000);
  testing::make_js_project(h.dir / "two/site", 20000);
  testing::make_derived_data(h.home, "App-abcdefghij", 10000);
  h.ok("add_scan_root", {{"path", h.dir / "one"}});
  h.ok("add_scan_root", {{"path", h.dir / "two"}});
  const Json complete = h.scan();
  ASSERT_EQ(complete["items"].size(), 3u);
  const Json summary = complete["summary"];

  // Removing "two" drops only the "site" item; the summary's count and total bytes are worked out
  // again from what is left, while its scan id, times, cancelled flag and inaccessible count stay
  // those of the finished scan.
  h.ok("remove_scan_root", {{"path", h.dir / "two"}});
  Json results = h.ok("get_scan_results");
  std::vector<std::string> names;
  for (const Json& item : results["items"]) names.push_back(item["name"]);
  // The remaining items keep the order they had in the scan.
  EXPECT_EQ(names, (std::vector<std::string>{"app", "App"}));
  EXPECT_EQ(results["status"], "completed");
  EXPECT_EQ(results["summary"]["itemCount"], 2);
  EXPECT_EQ(results["summary"]["totalBytes"], results["items"][0]["sizeBytes"].get<std::uint64_t>() +
                                                  results["items"][1]["sizeBytes"].get<std::uint64_t>());
  for (const char* kept : {"scanId", "startedAtMs", "finishedAtMs", "cancelled", "inaccessibleCount"}) {
    EXPECT_EQ(results["summary"][kept], summary[kept]) << kept;
  }

  // With no root left, only the item that is not tied to roots remains.
  h.ok("remove_scan_root", {{"path", h.dir / "one"}});
  results = h.ok("get_scan_results");
  ASSERT_EQ(results["items"].size(), 1u);
  EXPECT_EQ(results["items"][0]["category"], "xcodeDerivedData");
  EXPECT_EQ(results["summary"]["itemCount"], 1);
}

// The cases run in order on one harness: an unknown or empty theme is stored as "system", and an
// empty object keeps the theme the case before stored ("light"). The data file is searched for the
// text "theme": followed by a space and the stored value.
TEST(SetPreferences, NormalisesUnknownThemesAndSaves) {
  AppHarness h;
  struct Case {
    Json preferences;
    const char* stored;
  };
  const Case cases[] = {
      {{{"theme", "dark"}}, "dark"}, {{{"theme", "purple"}}, "system"}, {{{"theme", "light"}}, "light"},
      {Json::object(), "light"},     {{{"theme", ""}}, "system"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.ok("set_preferences", {{"preferences", c.preferences}}), Json(nullptr));
    EXPECT_EQ(h.ok("get_settings")["preferences"]["theme"], c.stored);
    EXPECT_NE(testing::read_file(h.data_file).find(std::string("\"theme\": \"") + c.stored + "\""), std::string::npos);
  }
}

// The cases run in order, each starting from what the one before stored: a given member replaces
// the stored one, a left-out member keeps its value, an unknown member is ignored, and a member
// given as null, an empty list or scanOnOpen true vanishes from the reply. The restart shows all
// of it was saved.
TEST(SetPreferences, KeepsEveryMemberLeftOutAndClearsOnlyWhatIsGivenAsEmpty) {
  AppHarness h;
  h.ok("set_preferences",
       {{"preferences", {{"theme", "dark"}, {"preselectUnusedForDays", 30}, {"disabledKindGroups", {"rust"}}}}});
  struct Case {
    Json given;
    Json stored;  // the preferences afterwards, one case after the other
  };
  const Case cases[] = {
      {{{"theme", "light"}}, {{"theme", "light"}, {"preselectUnusedForDays", 30}, {"disabledKindGroups", {"rust"}}}},
      {{{"preselectUnusedForDays", 90}},
       {{"theme", "light"}, {"preselectUnusedForDays", 90}, {"disabledKindGroups", {"rust"}}}},
      {{{"disabledKindGroups", {"go", "python"}}, {"unknownMember", true}},
       {{"theme", "light"}, {"preselectUnusedForDays", 90}, {"disabledKindGroups", {"go", "python"}}}},
      {Json::object(), {{"theme", "light"}, {"preselectUnusedForDays", 90}, {"disabledKindGroups", {"go", "python"}}}},
      {{{"preselectUnusedForDays", nullptr}}, {{"theme", "light"}, {"disabledKindGroups", {"go", "python"}}}},
      {{{"disabledKindGroups", Json::array()}}, {{"theme", "light"}}},
      {{{"scanOnOpen", false}}, {{"theme", "light"}, {"scanOnOpen", false}}},
      {Json::object(), {{"theme", "light"}, {"scanOnOpen", false}}},
      {{{"scanOnOpen", true}}, {{"theme", "light"}}},
      {{{"neverSuggest", {"/p/app"}}}, {{"theme", "light"}, {"neverSuggest", {"/p/app"}}}},
      {{{"theme", "light"}}, {{"theme", "light"}, {"neverSuggest", {"/p/app"}}}},
      {{{"neverSuggest", Json::array()}}, {{"theme", "light"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.ok("set_preferences", {{"preferences", c.given}}), Json(nullptr));
    EXPECT_EQ(h.ok("get_settings")["preferences"], c.stored) << c.given.dump();
  }
  h.restart();
  EXPECT_EQ(h.ok("get_settings")["preferences"], (Json{{"theme", "light"}}));
}

// The data file is rewritten behind the application's back; the next change is applied to what the
// file holds then, so the theme becomes light and the age 7 written meanwhile is kept.
TEST(SetPreferences, MergesIntoWhatAnotherProcessStoredMeanwhile) {
  AppHarness h;
  h.ok("set_preferences", {{"preferences", {{"theme", "dark"}}}});
  // Another Quillbay stores an age after this one last read the file.
  testing::write_file(h.data_file, R"({"preferences":{"theme":"dark","preselectUnusedForDays":7}})");
  h.ok("set_preferences", {{"preferences", {{"theme", "light"}}}});
  EXPECT_EQ(h.ok("get_settings")["preferences"], (Json{{"theme", "light"}, {"preselectUnusedForDays", 7}}));
}

// The data file's lock held by another process (a stuck command line)
// until release() or the end of the test.
class HeldLock {
 public:
  // Opens the lock file that store::lock_file_name names for the data file and takes an exclusive
  // flock, waiting until it has it; a failure shows as a test failure, not an exception.
  explicit HeldLock(const std::string& data_file)
      : fd_(::open(store::lock_file_name(data_file).c_str(), O_RDWR | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // Closing the descriptor drops the flock; setting fd_ to -1 makes a second call, such as the
  // destructor's after release(), do nothing.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Dispatches a change of the theme whose reply fulfils `answer`.
void change_theme(AppHarness& h, const std::string& theme, const std::shared_ptr<std::promise<CommandResult>>& answer) {
  // The reply may come on another thread after dispatch returns; the shared promise stays alive
  // for the callback however long that takes.
  h.application->dispatch("set_preferences", {{"preferences", {{"theme", theme}}}},
                          [answer](CommandResult result) { answer->set_value(std::move(result)); });
}

// With the lock held by another descriptor, dispatch must return within half of kLockWait, and the
// change must answer within ten times kLockWait with the busy refusal, leaving the theme dark;
// once the lock is free the same change succeeds.
TEST(SettingsCommands, AHeldDataFileLockNeitherBlocksTheCallerNorHangsTheChange) {
  AppHarness h;
  h.ok("set_preferences", {{"preferences", {{"theme", "dark"}}}});
  HeldLock held(h.data_file);

  auto answer = std::make_shared<std::promise<CommandResult>>();
  auto replied = answer->get_future();
  // Dispatching from a separate thread lets a dispatch that blocked on the lock be timed rather
  // than hang the test.
  auto dispatched = std::async(std::launch::async, [&] { change_theme(h, "light", answer); });
  const bool returned = dispatched.wait_for(store::kLockWait / 2) == std::future_status::ready;
  const bool answered_in_time = replied.wait_for(store::kLockWait * 10) == std::future_status::ready;
  held.release();  // lets a hung change finish, so the test ends either way
  EXPECT_TRUE(returned) << "the thread that serves commands waited for the lock";
  ASSERT_TRUE(answered_in_time) << "the change waited for the lock without a bound";
  const CommandResult result = replied.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Another Quillbay is changing your settings; try again.");
  EXPECT_EQ(h.ok("get_settings")["preferences"]["theme"], "dark");

  h.ok("set_preferences", {{"preferences", {{"theme", "light"}}}});
  EXPECT_EQ(h.ok("get_settings")["preferences"]["theme"], "light");
}

// A change waiting for another process's lock holds no lock of this
// process's data: what reads it on the caller's thread answers meanwhile.
// (Settings commands themselves queue behind the change, in order.)
TEST(SettingsCommands, AChangeWaitingForTheFileLockLeavesReadersFree) {
  // The change is left waiting on the held lock; a third of kLockWait later, get_reclaim_history
  // must answer while the change still has no reply.
  AppHarness h;
  h.ok("set_preferences", {{"preferences", {{"theme", "dark"}}}});
  HeldLock held(h.data_file);
  auto answer = std::make_shared<std::promise<CommandResult>>();
  auto replied = answer->get_future();
  change_theme(h, "light", answer);
  // Well inside the lock's bound, the change is waiting for the lock.
  std::this_thread::sleep_for(store::kLockWait / 3);
  const Json history = h.ok("get_reclaim_history");
  // A zero wait only looks whether the reply has come.
  const bool change_still_waiting = replied.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  held.release();
  EXPECT_TRUE(change_still_waiting) << "reading the history waited for the change's lock";
  EXPECT_TRUE(history.is_array());
  // Waits for the change's reply so the test ends only after the change is finished.
  replied.wait();
}

// With the data folder made read-only and the commands run through run_unprivileged, both changes
// fail with the save's error text, and the get_settings that follows still shows no roots and the
// dark theme, so each failed change was undone in memory.
TEST(SettingsCommands, AFailedSaveKeepsThePreviousValues) {
  testing::TempDir dir;
  testing::make_dirs(dir / "home");
  testing::make_dirs(dir / "projects");
  testing::make_dirs(dir / "data");
  testing::write_file(dir / "data/quillbay.json", R"({"preferences":{"theme":"dark"}})");
  ::chmod((dir / "data").c_str(), 0555);  // nobody cannot write the data folder

  const std::string answer = testing::run_unprivileged([&] {
    testing::RecordingSink sink;
    testing::FolderTrash trash(dir / "trash");
    testing::RecordingReveal reveal;
    testing::ScriptedProcesses processes;
    // The three commands are dispatched in order; wait_for_pending_commands returns once all have
    // replied, and out holds each reply or error on its own line.
    Application application({dir / "data/quillbay.json", dir / "home"}, {trash, reveal, processes}, sink);
    std::string out;
    const auto record = [&](const char* name, Json args) {
      application.dispatch(name, args,
                           [&](CommandResult result) { out += (result ? result->dump() : result.error()) + "\n"; });
    };
    record("add_scan_root", {{"path", dir / "projects"}});
    record("set_preferences", {{"preferences", {{"theme", "light"}}}});
    record("get_settings", nullptr);
    application.wait_for_pending_commands();
    return out;
  });
  EXPECT_EQ(answer,
            "could not write data file: Permission denied\n"
            "could not write data file: Permission denied\n"
            R"({"scanRoots":[],"lastScanMs":null,"preferences":{"theme":"dark"},"homeFolder":")" +
                (dir / "home") + "\"}\n");
}

}  // namespace
}  // namespace quillbay::app

namespace quillbay::app {
namespace {

// check_scan_root answers the canonical folder under "path" for an acceptable path and, for every
// refused one, the very message add_scan_root gives; the unchanged settings dump shows that
// neither command stored anything.
TEST(CheckScanRoot, AnswersAsAddWouldAndChangesNothing) {
  AppHarness h;
  testing::make_dirs(h.dir / "real/projects");
  testing::make_symlink(h.dir / "real", h.dir / "linked");
  testing::write_file(h.dir / "file", "x");
  const std::string before = h.ok("get_settings").dump();
  EXPECT_EQ(h.ok("check_scan_root", {{"path", h.dir / "linked/projects/"}})["path"],
            *posix::canonicalize(h.dir / "real/projects"));
  for (const std::string& refused : {h.dir / "nowhere", h.dir / "file", std::string("/"), std::string("rel")}) {
    EXPECT_EQ(h.error("check_scan_root", {{"path", refused}}), h.error("add_scan_root", {{"path", refused}}))
        << refused;
  }
  EXPECT_EQ(h.ok("get_settings").dump(), before);
}

}  // namespace
}  // namespace quillbay::app
