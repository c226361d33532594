/*
 * Tests the store that keeps the app's data in one JSON file beside a lock file. `save` writes a
 * temporary and renames it over the data file, and `update` rereads the file under the lock before
 * applying a change. `load` gives defaults for a missing or unusable file, setting an unusable one
 * aside under a ".bak." name. History is trimmed and split so the first release's reader can still
 * read the file. Each test works in its own TempDir. Some tests drop to an unprivileged user
 * because root ignores the folder and file modes they rely on; others change modes, rlimits or
 * signal handlers and restore them before checking.
 */
#include "store/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <random>

#include <gtest/gtest.h>

#include "posix/clock.h"
#include "support/first_release_reader.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quillbay::store {
namespace {

using testing::TempDir;

// Returns bare file names, not paths, of the backups in the folder. Order follows the directory
// iterator, so callers index only after checking that the count is one.
std::vector<std::string> backups_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.starts_with("quillbay.json.bak.")) names.push_back(name);
  }
  return names;
}

// Every other member keeps its AppData default, so a comparison with AppData{} differs only in the
// roots.
AppData with_roots(std::vector<std::string> roots) {
  AppData data;
  data.scan_roots = std::move(roots);
  return data;
}

// Derives every field from n so order can be checked by id: for n=1 the record has id "id1",
// timestamp 1, path "/p/1", size 10, success false and error "failed". Even n succeed with no
// error. The five trailing empty members leave the later optional fields, such as the Trash path,
// unset.
domain::ReclaimRecord record(std::uint64_t n) {
  return {"id" + std::to_string(n),
          n,
          "/p/" + std::to_string(n),
          domain::ScanCategory::NodeModules,
          n * 10,
          n % 2 == 0,
          n % 2 == 0 ? std::nullopt : std::optional<std::string>("failed"),
          {},
          {},
          {},
          {},
          {}};
}

// Each expected name adds a suffix to the whole file name. The backup name takes a millisecond
// time. The second-choice name adds a further number, which the Load test below finds ending in
// the process id.
TEST(SideFiles, NamesReplaceTheExtension) {
  EXPECT_EQ(temporary_file_name("/d/quillbay.json"), "/d/quillbay.json.tmp");
  EXPECT_EQ(lock_file_name("/d/quillbay.json"), "/d/quillbay.json.lock");
  EXPECT_EQ(backup_file_name("/d/quillbay.json", 1700000000000), "/d/quillbay.json.bak.1700000000000");
  EXPECT_EQ(second_backup_file_name("/d/quillbay.json", 17, 4242), "/d/quillbay.json.bak.17.4242");
}

// Pins the exact bytes: two-space indent, members in a fixed order, and no newline at the end.
// record(1) failed, so it carries "error", and its unset optional members are left out.
TEST(Save, WritesThePrettyFormWithoutTrailingNewline) {
  TempDir dir;
  AppData data = with_roots({"/home/ann/dev"});
  data.last_scan_ms = 1700000000000;
  data.reclaim_history = {record(1)};
  data.preferences.theme = "dark";
  ASSERT_TRUE(save(dir / "quillbay.json", data).has_value());
  EXPECT_EQ(testing::read_file(dir / "quillbay.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"scanRoots\": [\n"
            "    \"/home/ann/dev\"\n"
            "  ],\n"
            "  \"lastScanMs\": 1700000000000,\n"
            "  \"reclaimHistory\": [\n"
            "    {\n"
            "      \"itemId\": \"id1\",\n"
            "      \"timestampMs\": 1,\n"
            "      \"path\": \"/p/1\",\n"
            "      \"category\": \"nodeModules\",\n"
            "      \"sizeBytes\": 10,\n"
            "      \"success\": false,\n"
            "      \"error\": \"failed\"\n"
            "    }\n"
            "  ],\n"
            "  \"preferences\": {\n"
            "    \"theme\": \"dark\"\n"
            "  }\n"
            "}");
  // A successful save leaves nothing at the old fixed temporary name.
  EXPECT_FALSE(testing::exists(dir / "quillbay.json.tmp"));

  // Empty data still writes every top-level member: an empty list, null for the missing scan time,
  // and "system" as the default theme.
  AppData empty;
  ASSERT_TRUE(save(dir / "quillbay.json", empty).has_value());
  EXPECT_EQ(testing::read_file(dir / "quillbay.json"),
            "{\n  \"version\": 1,\n  \"scanRoots\": [],\n  \"lastScanMs\": null,\n"
            "  \"reclaimHistory\": [],\n  \"preferences\": {\n    \"theme\": \"system\"\n  }\n}");
}

TEST(Save, RoundTripsThroughLoadAndCreatesMissingFolders) {
  TempDir dir;
  // None of the nested folders exist yet, so save has to create the whole chain.
  const std::string file = dir / "a/b/io.quillbay.Quillbay/quillbay.json";
  AppData data = with_roots({"/x", "/y"});
  data.reclaim_history = {record(1), record(2)};
  data.preferences.theme = "purple";
  ASSERT_TRUE(save(file, data).has_value());
  EXPECT_EQ(load(file), data);
  // Loading a file this store just wrote must never count as unusable and set a backup aside.
  EXPECT_TRUE(backups_in(dir / "a/b/io.quillbay.Quillbay").empty());
}

TEST(Save, KeepsTheNewest500RecordsButNeverCutsTheNewestReclaim) {
  // One record per operation, then operations of many records sharing one
  // time: the oldest records go first, the newest operation never.
  const auto records = [](std::uint64_t first, std::size_t count, std::optional<std::uint64_t> time) {
    std::vector<domain::ReclaimRecord> made;
    for (std::size_t i = 0; i < count; ++i) {
      made.push_back(record(first + i));
      if (time) made.back().timestamp_ms = *time;
    }
    return made;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<domain::ReclaimRecord>> operations;  // oldest first
    std::size_t kept;
    const char* oldest_kept;
  };
  const Case cases[] = {
      {"exactly the cap", {records(0, 500, std::nullopt)}, 500, "id0"},
      {"one over the cap", {records(0, 501, std::nullopt)}, 500, "id1"},
      {"a clean larger than the cap", {records(0, 10, std::nullopt), records(100, 1000, 5000)}, 1000, "id100"},
      {"a large clean after a full history", {records(0, 500, std::nullopt), records(1000, 300, 9000)}, 500, "id300"},
      {"the newest clean sits anywhere in the file",
       {records(2000, 600, 9999), records(0, 100, std::nullopt)},
       600,
       "id2000"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    AppData data;
    for (const auto& operation : c.operations) {
      data.reclaim_history.insert(data.reclaim_history.end(), operation.begin(), operation.end());
    }
    // Measured before the save, because save trims data.reclaim_history in place.
    const std::uint64_t newest =
        std::ranges::max(data.reclaim_history, {}, &domain::ReclaimRecord::timestamp_ms).timestamp_ms;
    const auto newest_count = std::ranges::count(data.reclaim_history, newest, &domain::ReclaimRecord::timestamp_ms);
    ASSERT_TRUE(save(dir / "quillbay.json", data).has_value()) << c.what;
    EXPECT_EQ(data.reclaim_history.size(), c.kept) << c.what;  // trimmed in memory too
    EXPECT_EQ(data.reclaim_history.front().item_id, c.oldest_kept) << c.what;
    EXPECT_EQ(std::ranges::count(data.reclaim_history, newest, &domain::ReclaimRecord::timestamp_ms), newest_count)
        << c.what;
    // The trimmed list in memory must match what a reload reads.
    EXPECT_EQ(load(dir / "quillbay.json").reclaim_history, data.reclaim_history) << c.what;
  }
}

TEST(Save, GivesUpWithAMessageWhileAnotherProcessHoldsTheLock) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  AppData data = with_roots({"/kept"});
  ASSERT_TRUE(save(file, data).has_value());

  // A stuck process holds the lock; a save must give up rather than hang.
  const int held = ::open(lock_file_name(file).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto attempt = std::async(std::launch::async, [&] {
    AppData changed = data;
    auto saved = update(file, changed, [](AppData& d) { d.scan_roots.push_back("/lost"); });
    return saved ? std::string("saved") : saved.error();
  });
  // Allows ten times the store's lock wait. A save that gives up within its bound answers long
  // before that.
  const bool answered = attempt.wait_for(kLockWait * 10) == std::future_status::ready;
  ::close(held);  // lets a hung save finish, so the test ends either way
  ASSERT_TRUE(answered) << "the save waited for the lock without a bound";
  EXPECT_EQ(attempt.get(), kLockBusyMessage);
  // The refused update must not have written "/lost".
  EXPECT_EQ(load(file).scan_roots, std::vector<std::string>{"/kept"});

  // Once released, the next save goes through.
  ASSERT_TRUE(update(file, data, [](AppData& d) { d.scan_roots.push_back("/added"); }).has_value());
  EXPECT_EQ(load(file).scan_roots, (std::vector<std::string>{"/kept", "/added"}));
}

TEST(Save, FailsWithTheStoreMessages) {
  AppData data;
  // A bare name has no folder part, so save refuses before touching the disk.
  EXPECT_EQ(save("quillbay.json", data).error(), "store path has no parent directory");

  TempDir dir;
  testing::write_file(dir / "blocker", "file, not a folder");
  // A regular file where a folder is needed makes folder creation fail with the system's "Not a
  // directory" text.
  EXPECT_EQ(save(dir / "blocker/sub/quillbay.json", data).error(), "could not create data directory: Not a directory");

  // A folder the user cannot write: run as nobody, since root writes anywhere.
  testing::make_dirs(dir / "locked");
  testing::write_file(dir / "locked/quillbay.json", "{}");
  ::chmod((dir / "locked").c_str(), 0555);
  const std::string answer = testing::run_unprivileged([&] {
    AppData changed = with_roots({"/new"});
    auto saved = save(dir / "locked/quillbay.json", changed);
    return saved ? std::string("saved") : saved.error();
  });
  EXPECT_EQ(answer, "could not write data file: Permission denied");
  // The old contents survive because the failure comes before any rename.
  EXPECT_EQ(testing::read_file(dir / "locked/quillbay.json"), "{}");
}

TEST(Save, ReportsAFailedRenameAndKeepsTheOldFile) {
  TempDir dir;
  // Renaming a regular file onto a non-empty folder fails, so the save reports it after the
  // temporary was written.
  testing::make_dirs(dir / "quillbay.json");  // a folder in the way of the rename
  testing::write_file(dir / "quillbay.json/keep", "x");
  AppData data;
  const auto saved = save(dir / "quillbay.json", data);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("could not replace data file: ")) << saved.error();
  // The folder and its contents are left untouched.
  EXPECT_EQ(testing::read_file(dir / "quillbay.json/keep"), "x");
}

TEST(Load, AcceptsPartialAndOlderFiles) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  struct Case {
    const char* text;
    AppData expected;
  };
  AppData version0 = with_roots({"/r"});
  AppData unknown_member;
  unknown_member.last_scan_ms = 5;
  // Defaults for an empty object, version 0 accepted as older, unknown members skipped whatever
  // their shape, and surrounding whitespace and a null scan time allowed.
  const Case cases[] = {
      {"{}", AppData{}},
      {R"({"version":0,"scanRoots":["/r"]})", version0},
      {R"({"future":{"x":[1,2]},"version":1,"lastScanMs":5})", unknown_member},
      {R"( {"lastScanMs":null} )", AppData{}},
  };
  for (const Case& c : cases) {
    testing::write_file(file, c.text);
    EXPECT_EQ(load(file), c.expected) << c.text;
  }
  // Nesting inside an unknown member is read up to the JSON depth limit.
  testing::write_file(file, "{\"deep\":" + std::string(63, '[') + std::string(63, ']') + "}");
  EXPECT_EQ(load(file), AppData{});
  EXPECT_TRUE(backups_in(dir.path()).empty());
  // A missing file is simply the defaults, with nothing set aside.
  EXPECT_EQ(load(dir / "missing.json"), AppData{});
}

TEST(Load, AFileWrittenBeforeTheNewMembersLoadsAndSavesBackUnchanged) {
  // The form the first release wrote: no item kinds, Trash places, age
  // limit or kind groups anywhere.
  const std::string old_file = R"({
  "version": 1,
  "scanRoots": [
    "/home/ann/dev"
  ],
  "lastScanMs": 1700000000000,
  "reclaimHistory": [
    {
      "itemId": "a",
      "timestampMs": 1700000000001,
      "path": "/home/ann/dev/web/node_modules",
      "category": "nodeModules",
      "sizeBytes": 1024,
      "success": true
    },
    {
      "itemId": "b",
      "timestampMs": 1700000000002,
      "path": "/home/ann/Library/Developer/Xcode/DerivedData/App-abcdefgh",
      "category": "xcodeDerivedData",
      "sizeBytes": 2048,
      "success": false,
      "error": "The item changed since the scan."
    }
  ],
  "preferences": {
    "theme": "dark"
  }
})";
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  testing::write_file(file, old_file);
  AppData data = load(file);
  EXPECT_EQ(data.scan_roots, std::vector<std::string>{"/home/ann/dev"});
  ASSERT_EQ(data.reclaim_history.size(), 2u);
  EXPECT_TRUE(backups_in(dir.path()).empty());
  ASSERT_TRUE(save(file, data).has_value());
  // Byte-for-byte equality means new members are written only when set and the pretty layout
  // matches the first release exactly.
  EXPECT_EQ(testing::read_file(file), old_file);
}

// A successful record with a Trash path of "/t/files/<id>" and a size of when * 100. The last four
// members stay unset.
domain::ReclaimRecord reclaimed(std::string id, std::uint64_t when, domain::ScanCategory category) {
  return {id, when, "/p/" + id, category, when * 100, true, {}, "/t/files/" + id, {}, {}, {}, {}};
}

TEST(Save, AFileWithNewerCategoriesStaysReadableByTheFirstRelease) {
  using domain::ScanCategory;
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  AppData data = with_roots({"/home/ann/dev", "/home/ann/work"});
  data.last_scan_ms = 1700000000000;
  data.preferences.theme = "dark";
  data.preferences.disabled_kind_groups = {"python"};
  data.reclaim_history = {
      reclaimed("web", 10, ScanCategory::NodeModules),
      reclaimed("target", 20, ScanCategory::BuildOutput),
      reclaimed("pip", 30, ScanCategory::ToolCache),
      reclaimed("image", 40, ScanCategory::Docker),
      reclaimed("derived", 50, ScanCategory::XcodeDerivedData),
      reclaimed("dist", 50, ScanCategory::BuildOutput),
      reclaimed("api", 60, ScanCategory::NodeModules),
  };
  ASSERT_TRUE(save(file, data).has_value());
  const std::string text = testing::read_file(file);

  // Parses the saved text as the first release would.
  const auto old_view = testing::read_as_first_release(text);
  ASSERT_TRUE(old_view.has_value()) << text;
  EXPECT_EQ(old_view->scan_roots, data.scan_roots);
  EXPECT_EQ(old_view->theme, "dark");
  // Only the node modules, Docker and Xcode records are visible to the old reader. The build
  // output and tool cache records live in a second history member it skips.
  EXPECT_EQ(old_view->history_ids, (std::vector<std::string>{"web", "image", "derived", "api"}));

  // This release reads every record back, in time order, and writes the
  // same bytes again.
  const AppData loaded = load(file);
  // Equality shows the two members merge back in the original interleaving, including the tie at
  // time 50 where "derived" stays before "dist".
  EXPECT_EQ(loaded, data);
  EXPECT_TRUE(backups_in(dir.path()).empty());
  AppData again = loaded;
  ASSERT_TRUE(save(file, again).has_value());
  // Saving what was loaded writes the same bytes, so the split is stable.
  EXPECT_EQ(testing::read_file(file), text);
}

domain::ReclaimIntent intent(std::string id, std::int64_t process_id) {
  // A planned, not yet done move: unsuccessful, with no Trash place, and carrying an identity and
  // a kind. The identity's second value is written as "pathIno", as the intents test checks.
  domain::ReclaimRecord planned = reclaimed(id, 70, domain::ScanCategory::BuildOutput);
  planned.success = false;
  planned.trash_path.reset();
  planned.identity = domain::DirIdentity{2049, 77, 1'700'000'000'000'000'000, std::nullopt};
  planned.kind = "cargo";
  return {std::move(planned), process_id};
}

TEST(Save, IntentsGoLastOnlyWhenThereAreSomeAndTheFirstReleaseIgnoresThem) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  AppData data = with_roots({"/home/ann/dev"});
  data.reclaim_history = {reclaimed("web", 10, domain::ScanCategory::NodeModules)};
  ASSERT_TRUE(save(file, data).has_value());
  // With no intents, the member is left out entirely rather than written as an empty list.
  EXPECT_EQ(testing::read_file(file).find("reclaimIntents"), std::string::npos);

  data.reclaim_intents = {intent("target", 4242), intent("api", 1)};
  ASSERT_TRUE(save(file, data).has_value());
  const std::string text = testing::read_file(file);
  const auto members = domain::Json::parse(text);
  // The parsed object keeps member order, so back() being the intents member shows they are
  // written last.
  ASSERT_EQ(members.back(), members["reclaimIntents"]) << text;
  EXPECT_EQ(members["reclaimIntents"][0]["processId"], 4242);
  EXPECT_EQ(members["reclaimIntents"][0]["pathIno"], 77);

  const auto old_view = testing::read_as_first_release(text);
  ASSERT_TRUE(old_view.has_value()) << text;
  // The old reader still sees the history and ignores the intents.
  EXPECT_EQ(old_view->history_ids, std::vector<std::string>{"web"});
  EXPECT_EQ(load(file), data);
  EXPECT_TRUE(backups_in(dir.path()).empty());
}

// An intent only guards a move: one that cannot be read is left out, and
// the rest of the file (the history above all) is kept.
TEST(Load, LeavesOutIntentsItCannotRead) {
  // The serialized form of a valid intent for process 7, from which each broken variant below is
  // made by removing or changing one member.
  const auto good = *domain::to_json(intent("good", 7));
  auto text_with = [](const domain::Json& intents) {
    domain::Json json = {
        {"reclaimHistory",
         domain::Json::array({*domain::to_json(reclaimed("web", 10, domain::ScanCategory::NodeModules))})}};
    json["reclaimIntents"] = intents;
    return json.dump();
  };
  domain::Json no_process = good;
  no_process.erase("processId");
  domain::Json process_zero = good;
  process_zero["processId"] = 0;
  domain::Json negative_process = good;
  negative_process["processId"] = -5;
  domain::Json later_category = good;
  later_category["category"] = "somethingNew";
  domain::Json no_path = good;
  no_path.erase("path");
  const struct {
    const char* what;
    domain::Json intents;
    std::size_t kept;
  } cases[] = {
      {"readable", domain::Json::array({good}), 1},
      {"not a list", domain::Json::object(), 0},
      {"without its process", domain::Json::array({no_process, good}), 1},
      {"process 0", domain::Json::array({process_zero}), 0},
      {"a negative process", domain::Json::array({negative_process}), 0},
      {"a category of a later release", domain::Json::array({later_category, good}), 1},
      {"without a path", domain::Json::array({good, no_path}), 1},
      {"not an object", domain::Json::array({"x", 3, good}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Parses text directly, so no file and no backup take part.
    const auto data = parse_app_data(text_with(c.intents));
    ASSERT_TRUE(data.has_value()) << data.error();
    // The history must load in full whatever happens to the intents.
    EXPECT_EQ(data->reclaim_history.size(), 1u);
    ASSERT_EQ(data->reclaim_intents.size(), c.kept);
    if (c.kept == 1) {
      EXPECT_EQ(data->reclaim_intents[0], intent("good", 7));
    }
  }
}

TEST(Load, MergesBothHistoriesByTime) {
  // Builds a minimal complete record as compact JSON with the given id, time and category.
  const auto record_text = [](const char* id, int when, const char* category) {
    return std::string(R"({"itemId":")") + id + R"(","timestampMs":)" + std::to_string(when) + R"(,"path":"/p",)" +
           R"("category":")" + category + R"(","sizeBytes":1,"success":true})";
  };
  struct Case {
    std::string text;
    std::vector<std::string> ids;  // empty: the file is unusable
  };
  // The merge never sorts within a member. In the clock-set-back case, "a"(5) is compared with
  // "c"(4), so "c" goes first, then "a" and "b" keep their listed order even though 3 < 5.
  const Case cases[] = {
      // The second member may come first, and interleaves by time.
      {R"({"laterCategoriesHistory":[)" + record_text("b", 2, "toolCache") + "," + record_text("d", 4, "buildOutput") +
           R"(],"reclaimHistory":[)" + record_text("a", 1, "nodeModules") + "," + record_text("c", 3, "docker") + "," +
           record_text("e", 5, "xcodeArchives") + "]}",
       {"a", "b", "c", "d", "e"}},
      // Equal times: the first member's record first.
      {R"({"reclaimHistory":[)" + record_text("a", 7, "nodeModules") + R"(],"laterCategoriesHistory":[)" +
           record_text("b", 7, "toolCache") + "]}",
       {"a", "b"}},
      // A clock set back: each member keeps its own order.
      {R"({"reclaimHistory":[)" + record_text("a", 5, "nodeModules") + "," + record_text("b", 3, "docker") +
           R"(],"laterCategoriesHistory":[)" + record_text("c", 4, "buildOutput") + "]}",
       {"c", "a", "b"}},
      // A category of a later release in the second member is left out...
      {R"({"reclaimHistory":[)" + record_text("a", 1, "nodeModules") + R"(],"laterCategoriesHistory":[)" +
           record_text("x", 2, "gradleCache") + "," + record_text("b", 3, "toolCache") + "]}",
       {"a", "b"}},
      // ...but a broken record there still makes the file unusable.
      {R"({"laterCategoriesHistory":[{"itemId":"x","category":"toolCache"}]})", {}},
      {R"({"laterCategoriesHistory":{}})", {}},
      // In the first member an unknown category is an error, as always.
      {R"({"reclaimHistory":[)" + record_text("x", 2, "gradleCache") + "]}", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::write_file(dir / "quillbay.json", c.text);
    std::vector<std::string> ids;
    for (const domain::ReclaimRecord& r : load(dir / "quillbay.json").reclaim_history) ids.push_back(r.item_id);
    EXPECT_EQ(ids, c.ids) << c.text;
    // An unusable file leaves exactly one backup, and a usable one leaves none.
    EXPECT_EQ(backups_in(dir.path()).size(), c.ids.empty() ? 1u : 0u) << c.text;
  }
}

TEST(Save, KeepsTheNewest500RecordsAcrossBothHistories) {
  TempDir dir;
  AppData data;
  // Every third record is a tool cache record and lands in the second history member. Times 0..599
  // are all distinct, so the newest 500 are ids r100..r599 across both members.
  for (std::uint64_t i = 0; i < 600; ++i) {
    data.reclaim_history.push_back(reclaimed(
        "r" + std::to_string(i), i, i % 3 == 0 ? domain::ScanCategory::ToolCache : domain::ScanCategory::NodeModules));
  }
  ASSERT_TRUE(save(dir / "quillbay.json", data).has_value());
  const AppData loaded = load(dir / "quillbay.json");
  ASSERT_EQ(loaded.reclaim_history.size(), 500u);
  EXPECT_EQ(loaded.reclaim_history.front().item_id, "r100");
  // Save trimmed data in memory the same way, so it equals what was reloaded.
  EXPECT_EQ(loaded.reclaim_history, data.reclaim_history);
}

// Records written before the Trash place was kept sit beside newer ones:
// both load, and saving writes each back with only the members it had.
TEST(Load, ReadsHistoryWithAndWithoutTheTrashPlace) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  const std::string old_success =
      R"({"itemId":"a","timestampMs":1,"path":"/p/a","category":"nodeModules","sizeBytes":10,"success":true})";
  const std::string old_failure =
      R"({"itemId":"b","timestampMs":1,"path":"/p/b","category":"docker","sizeBytes":5,"success":false,)"
      R"("error":"gone"})";
  const std::string restored =
      R"({"itemId":"c","timestampMs":2,"path":"/p/c","category":"nodeModules","sizeBytes":7,"success":true,)"
      R"("trashPath":"/t/files/c","restoredAtMs":3})";
  testing::write_file(file,
                      R"({"version":1,"reclaimHistory":[)" + old_success + "," + old_failure + "," + restored + "]}");

  AppData data = load(file);
  ASSERT_EQ(data.reclaim_history.size(), 3u);
  EXPECT_TRUE(backups_in(dir.path()).empty());
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(data.reclaim_history[i].trash_path.has_value());
    EXPECT_FALSE(data.reclaim_history[i].restored_at_ms.has_value());
  }
  EXPECT_EQ(data.reclaim_history[2].trash_path, "/t/files/c");
  EXPECT_EQ(data.reclaim_history[2].restored_at_ms, 3u);

  ASSERT_TRUE(save(file, data).has_value());
  // Compact dump of each reloaded record must equal its original text, so members are written in
  // the same order and only those the record had.
  const auto saved = domain::parse_json_strict(testing::read_file(file));
  ASSERT_TRUE(saved.has_value());
  const domain::Json& history = (*saved)["reclaimHistory"];
  EXPECT_EQ(history[0].dump(), old_success);
  EXPECT_EQ(history[1].dump(), old_failure);
  EXPECT_EQ(history[2].dump(), restored);
}

TEST(Load, BacksUpUnusableFilesAndUsesDefaults) {
  // A 10 MiB file opens a scanRoots value and ends in '[', so it never closes.
  std::string big(10 * 1024 * 1024, ' ');
  big.replace(0, 13, R"({"scanRoots":)");
  big.back() = '[';  // unterminated
  std::string random_bytes(4096, '\0');
  // A fixed seed keeps the random bytes the same on every run.
  std::mt19937 generator(7);
  for (char& c : random_bytes) c = static_cast<char>(generator());
  // 100000 levels of nesting, far past the depth limit, must be rejected without exhausting the
  // stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string cases[] = {
      "",                                        // empty file
      R"({"version":2,"scanRoots":["/r"]})",     // a newer version
      R"({"scanRoots":["/a"],"scanRoots":[]})",  // repeated member
      R"({"reclaimHistory":[{"itemId":"a"}]})",  // record missing members
      R"({"lastScanMs":-1})",
      R"({"version":4294967296})",
      R"({} trailing)",
      "{\"scanRoots\":[\"/caf\xff\"]}",  // not UTF-8
      "[1,2]",
      random_bytes,
      big,
      deep,
      "{\"scanRoots\":" + deep + "}",
      "{\"zzz\":" + deep + ",\"version\":1}",  // copied member by member: crashed
      "{\"deep\":" + std::string(64, '[') + std::string(64, ']') + "}",
  };
  for (const std::string& text : cases) {
    TempDir dir;
    testing::write_file(dir / "quillbay.json", text);
    LoadNotice notice;
    // The notice names the backup so the caller can report it.
    EXPECT_EQ(load(dir / "quillbay.json", &notice), AppData{}) << text.substr(0, 60);
    const auto backups = backups_in(dir.path());
    ASSERT_EQ(backups.size(), 1u) << text.substr(0, 60);
    EXPECT_EQ(notice.backup_file_name, backups[0]);
    // The backup holds the exact original bytes.
    EXPECT_EQ(testing::read_file(dir / backups[0]), text);
    EXPECT_EQ(testing::read_file(dir / "quillbay.json"), text);  // left in place until the next save
  }
}

TEST(Load, SetsAsideAFileThatCannotBeRead) {
  // Mode 000 as nobody: the file cannot be copied, so it is renamed aside,
  // and the save that follows writes a new file beside it.
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string file = dir / "quillbay.json";
  testing::write_file(file, R"({"scanRoots":["/kept"]})");
  ::chmod(file.c_str(), 0);
  const std::string answer = testing::run_unprivileged([&] {
    LoadNotice notice;
    AppData data = load(file, &notice);
    const bool defaults = data == AppData{};
    data.scan_roots = {"/new"};
    const bool saved = save(file, data).has_value();
    return std::string(defaults ? "defaults" : "data") + (saved ? " saved " : " not saved ") +
           notice.backup_file_name.value_or("no backup");
  });
  const auto backups = backups_in(dir.path());
  ASSERT_EQ(backups.size(), 1u) << answer;
  // Traced: the unreadable file gives defaults, is renamed to a backup name reported in the
  // notice, and the save then creates a fresh data file.
  EXPECT_EQ(answer, "defaults saved " + backups[0]);
  EXPECT_EQ(testing::read_file(dir / backups[0]), R"({"scanRoots":["/kept"]})");
  EXPECT_EQ(load(file).scan_roots, std::vector<std::string>{"/new"});
}

TEST(Load, UsesTheSecondChoiceNameWhenTheBackupExists) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  testing::write_file(file, R"({"version":2})");
  // Occupy every backup name of the next few seconds.
  const std::uint64_t now = posix::now_ms();
  // Takes up every millisecond backup name for three seconds from now, so the first-choice name is
  // taken as long as load runs within that window.
  for (std::uint64_t ms = now; ms < now + 3000; ++ms) testing::write_file(backup_file_name(file, ms), "");
  load(file);
  std::size_t second_choice = 0;
  for (const std::string& name : backups_in(dir.path())) {
    if (name.ends_with("." + std::to_string(::getpid()))) {
      ++second_choice;
      EXPECT_EQ(testing::read_file(dir / name), R"({"version":2})");
    }
  }
  // Exactly one second-choice backup, holding the original text.
  EXPECT_EQ(second_choice, 1u);
}

TEST(Load, TakesOnlyARegularFileOfBoundedSize) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  // A FIFO would block the start for good, a device would be read until
  // memory ran out: both give the defaults at once, with nothing copied.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  LoadNotice notice;
  EXPECT_EQ(load(file, &notice), AppData{});
  EXPECT_EQ(notice.backup_file_name, std::nullopt);
  std::filesystem::remove(file);
  // A link to an endless device must be refused before reading, giving defaults without a backup.
  testing::make_symlink("/dev/zero", file);
  EXPECT_EQ(load(file, &notice), AppData{});
  EXPECT_TRUE(backups_in(dir.path()).empty());
  std::filesystem::remove(file);
  // A folder at the data file's name is also refused without a copy.
  testing::make_dirs(file);
  EXPECT_EQ(load(file, &notice), AppData{});
  EXPECT_TRUE(backups_in(dir.path()).empty());
  std::filesystem::remove(file);

  // Valid, but too large to be ours: set aside like any unusable file.
  std::string huge = R"({"scanRoots":[")" + std::string(kMaxDataFileBytes, 'r') + R"("]})";
  testing::write_file(file, huge);
  EXPECT_EQ(load(file, &notice), AppData{});
  ASSERT_EQ(backups_in(dir.path()).size(), 1u);
  EXPECT_EQ(notice.backup_file_name, backups_in(dir.path())[0]);

  // A save replaces the FIFO with a regular file.
  std::filesystem::remove(file);
  // The rename puts a regular file where the FIFO was, without ever opening the FIFO.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  AppData data = with_roots({"/r"});
  ASSERT_TRUE(save(file, data).has_value());
  EXPECT_EQ(load(file), data);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Sorted so the comparisons do not depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

// Forks a child that exits at once and reaps it, returning a process id that no longer runs,
// barring reuse of the number.
pid_t finished_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(Save, NeverWritesThroughALinkAtATemporaryName) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  testing::write_file(dir / "victim", "precious");
  // A link at the old fixed temporary name points at an unrelated file that must not be touched.
  testing::make_symlink(dir / "victim", temporary_file_name(file));
  AppData data = with_roots({"/r"});
  ASSERT_TRUE(save(file, data).has_value());
  EXPECT_EQ(testing::read_file(dir / "victim"), "precious");
  struct stat st {};
  // lstat, so a link left at the data file's name would not pass as a regular file.
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The save's own temporary is gone; the link at the old fixed name goes
  // at the next start, and only the link.
  EXPECT_EQ(load(file), data);
  // After the load, only the data file, the lock file and the untouched victim remain: the link is
  // removed, not its target.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"quillbay.json", "quillbay.json.lock", "victim"}));
  EXPECT_EQ(testing::read_file(dir / "victim"), "precious");
}

TEST(Save, AFailedSaveLeavesNoDescriptorAndNoTemporaryFile) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  AppData first = with_roots({"/kept"});
  ASSERT_TRUE(save(file, first).has_value());
  const std::string before = testing::read_file(file);
  const auto open_descriptors = [] {
    // Counts this process's open descriptors through /proc, so a leak across the failing saves
    // would show.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto descriptors = open_descriptors();

  // Writes cut short by a file size limit fail the save midway.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Ignoring SIGXFSZ makes a write past the limit fail with "File too large" instead of ending the
  // process.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // 16 bytes is far smaller than the pretty JSON for this root, so every save fails partway
  // through writing.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  AppData next = with_roots({"/a/long/enough/root/to/pass/the/limit"});
  std::vector<std::string> errors;
  // Ten attempts, so a descriptor or temporary leaked per failure would add up and be seen.
  for (int i = 0; i < 10; ++i) {
    auto saved = save(file, next);
    errors.push_back(saved ? "saved" : saved.error());
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(errors, std::vector<std::string>(10, "could not write data file: File too large"));
  EXPECT_EQ(open_descriptors(), descriptors);
  // No temporary is left behind, and the lock file stays from the first save.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"quillbay.json", "quillbay.json.lock"}));
  EXPECT_EQ(testing::read_file(file), before);
}

TEST(Load, SweepsOnlyTheTemporariesOfSavesThatDied) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  const std::string dead = "quillbay.json.tmp." + std::to_string(finished_process()) + ".0a1b2c";
  const std::string alive = "quillbay.json.tmp." + std::to_string(::getpid()) + ".0a1b2c";
  // Kept: a live process's temporary, another file's temporary, one whose process field is not a
  // number, and a name without the separating dot.
  const std::vector<std::string> kept = {alive, "notes.tmp.1.a", "quillbay.json.tmp.x.1", "quillbay.json.tmpx"};
  for (const std::string& name : kept) testing::write_file(dir / name, "x");
  testing::write_file(dir / dead, "half a sa");
  // The old fixed temporary name is swept along with the dead process's file.
  testing::write_file(dir / "quillbay.json.tmp", "older versions' temporary");
  testing::write_file(file, R"({"scanRoots":["/r"]})");
  EXPECT_EQ(load(file).scan_roots, std::vector<std::string>{"/r"});
  std::vector<std::string> expected = kept;
  expected.push_back("quillbay.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);
}

TEST(Update, ReadsTheFileAgainUnderTheLockSoNoProcessUndoesAnother) {
  TempDir dir;
  const std::string file = dir / "quillbay.json";
  AppData start = with_roots({"/shared"});
  ASSERT_TRUE(save(file, start).has_value());
  // Both copies start from the same file, as two processes would.
  AppData window = load(file), host = load(file);  // two processes' memory
  ASSERT_TRUE(update(file, window, [](AppData& data) { data.scan_roots.push_back("/window"); }).has_value());
  // update rereads the file under the lock, so host picks up "/window" before adding its record
  // instead of writing its stale roots back.
  ASSERT_TRUE(update(file, host, [](AppData& data) { data.reclaim_history.push_back(record(7)); }).has_value());
  const std::vector<std::string> roots = {"/shared", "/window"};
  EXPECT_EQ(host.scan_roots, roots);
  EXPECT_EQ(host.reclaim_history, std::vector<domain::ReclaimRecord>{record(7)});
  EXPECT_EQ(load(file), host);

  // A failed save leaves memory as read, without the change.
  ::chmod(dir.path().c_str(), 0555);
  ::chmod(lock_file_name(file).c_str(), 0666);
  const std::string outcome = testing::run_unprivileged([&] {
    AppData stale = start;
    auto saved = update(file, stale, [](AppData& data) { data.scan_roots.clear(); });
    // The size of stale shows that memory holds the file as reread ("/shared" and "/window", so 2)
    // without the clear being applied.
    return (saved ? std::string("saved") : saved.error()) + " " + std::to_string(stale.scan_roots.size());
  });
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(outcome, "could not write data file: Permission denied 2");
  // The failed update left the file exactly as host last saved it.
  EXPECT_EQ(load(file), host);
}

}  // namespace
}  // namespace quillbay::store
