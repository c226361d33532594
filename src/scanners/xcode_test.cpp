/*
 * Checks the DerivedData and Archives scanners against temporary homes built with fixture helpers.
 * It covers which folders become items, in which order and under what names, and how cancelled,
 * missing, linked, non-UTF-8 and unreadable places are counted. derived_data runs the DerivedData
 * scanner with a progress context over a recording sink. archives runs the Archives scanner while
 * collecting each item its callback hands on, optionally running a step after each one. Expected
 * orders come from the listing order the file system reports, not from names, since both scanners
 * keep listing order.
 */
#include "scanners/xcode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "domain/item_id.h"
#include "domain/places.h"
#include "posix/file_system.h"
#include "support/fixture_tree.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "walk/walk.h"

namespace quillbay::scanners::xcode {
namespace {

using domain::Json;
using testing::TempDir;

// Every archive item must carry exactly this explanation.
constexpr std::string_view kArchiveExplanation =
    "App archives contain release builds and the debug symbols needed to read crash reports "
    "from shipped versions. They cannot be regenerated once removed. Quillbay will never "
    "select these automatically.";

// The default cancel flag; never raised, so scans run to their end.
std::atomic<bool> never{false};

// Wraps scan_derived_data with a progress context over the sink, so tests can read the progress
// events the scan emits.
ScannerOutput derived_data(const std::string& home, testing::RecordingSink& sink,
                           const std::atomic<bool>& cancel = never) {
  ProgressContext progress(3, sink, cancel);
  return scan_derived_data(home, cancel, progress);
}

// Archives with the items handed to the callback, in order.
struct ArchiveScan {
  ScannerOutput output;
  // Items in the order the callback received them; compared with output.items to show each item is
  // handed on once and in result order.
  std::vector<domain::ScanItem> handed_on;
};

// after_each runs inside the callback once the item is recorded, so a test can raise cancel
// between archives.
ArchiveScan archives(const std::string& home, const std::atomic<bool>& cancel = never,
                     const std::function<void()>& after_each = {}) {
  ArchiveScan scan;
  scan.output = scan_archives(home, cancel, [&](const domain::ScanItem& item) {
    scan.handed_on.push_back(item);
    if (after_each) after_each();
  });
  return scan;
}

// A duplicated path would keep only its last name, so tests that rely on the map also check the
// item count.
std::map<std::string, std::string> names_by_path(const std::vector<domain::ScanItem>& items) {
  std::map<std::string, std::string> names;
  for (const auto& item : items) names[item.path] = item.name;
  return names;
}

TEST(DerivedData, BuildsTheItemAndItsEvent) {
  // What every scanner's item holds is checked in scanner_contract_test.cpp;
  // here, what the DerivedData scanner's own rules give.
  TempDir dir;
  const std::string home = dir / "home";
  // Returns the path of a DerivedData folder named with a long hash after its last hyphen.
  const std::string path = testing::make_derived_data(home, "Shop-bqvjxkzgqoptlmeyhcrtdhswxmfd", 30000);
  // The second number acts as nanoseconds: 999999 ns is under a millisecond and is dropped, giving
  // 1700000001000 ms.
  testing::set_mtime(path, 1700000001, 999999);

  testing::RecordingSink sink;
  const ScannerOutput output = derived_data(home, sink);

  ASSERT_EQ(output.items.size(), 1u);
  const domain::ScanItem& item = output.items[0];
  EXPECT_EQ(path, domain::derived_data_folder(home) + "/Shop-bqvjxkzgqoptlmeyhcrtdhswxmfd");
  EXPECT_EQ(item.id, domain::item_id(domain::ScanCategory::XcodeDerivedData, path));
  // The hyphen and the hash after it are cut from the name.
  EXPECT_EQ(item.name, "Shop");
  EXPECT_EQ(item.project_path, std::nullopt);
  EXPECT_EQ(item.last_modified_ms, 1700000001000u);
  EXPECT_EQ(item.safety, domain::SafetyLevel::SafeToRegenerate);
  EXPECT_EQ(item.explanation,
            "Build caches and indexes that Xcode recreates the next time you build the project. "
            "Removing them makes the next build slower but loses nothing.");
  EXPECT_EQ(item.regenerate_hint,
            "Open the project in Xcode and build it. Xcode regenerates DerivedData automatically.");
  EXPECT_EQ(item.has_lockfile, std::nullopt);
  EXPECT_EQ(sink.progress().at(0).at("phase"), "Scanning Xcode DerivedData");
}

TEST(DerivedData, NamesDropAHashOfAtLeastEightBytes) {
  // The name is cut at the last hyphen only when at least 8 bytes follow and the hyphen is not
  // first. "a--12345678" keeps "a-", and "Tool-1234567" has 7 bytes after it and stays whole.
  // "-abcdefghij" would leave an empty name, so it stays whole too. Bytes, not characters, are
  // counted.
  const std::map<std::string, std::string> cases = {
      {"MyApp-bqvjxkzgqoptlmeyhcrtdhswxmfd", "MyApp"},
      {"Web-Client-abcdefgh", "Web-Client"},
      {"Tool-12345678", "Tool"},
      {"Tool-1234567", "Tool-1234567"},
      {"My-App", "My-App"},
      {"-abcdefghij", "-abcdefghij"},
      {"NoHyphen", "NoHyphen"},
      {"Trailing-", "Trailing-"},
      {"a--12345678", "a-"},
      {"Caf\xc3\xa9-1234567", "Caf\xc3\xa9-1234567"},
      {"Caf\xc3\xa9-123456\xc3\xa9", "Caf\xc3\xa9"},  // 8 bytes, 7 characters
  };
  TempDir dir;
  std::map<std::string, std::string> expected;
  for (const auto& [folder, name] : cases) {
    // All cases share one home as empty DerivedData folders; one map keyed by path checks every
    // name at once.
    expected[testing::make_derived_data(dir / "home", folder, 0)] = name;
  }
  testing::RecordingSink sink;
  EXPECT_EQ(names_by_path(derived_data(dir / "home", sink).items), expected);
}

TEST(DerivedData, ListsOnlyVisibleRealFoldersInListingOrder) {
  TempDir dir;
  const std::string home = dir / "home";
  for (const char* name : {"A-aaaaaaaaaaaa", "B-bbbbbbbbbbbb", "C-cccccccccccc", "D"}) {
    testing::make_derived_data(home, name, 1000);
  }
  // A hidden folder, a plain file and a link to a folder holding 1 MiB are each listed but give no
  // item and count nothing unreadable.
  testing::make_derived_data(home, ".cache-abcdefghijk", 1000);
  testing::write_file(domain::derived_data_folder(home) + "/info.plist", "x");
  testing::write_file_of_size(dir / "large/blob", 1 << 20);
  testing::make_symlink(dir / "large", domain::derived_data_folder(home) + "/Linked-abcdefghijk");

  std::vector<std::string> expected;
  const std::set<std::string> items = {"A-aaaaaaaaaaaa", "B-bbbbbbbbbbbb", "C-cccccccccccc", "D"};
  // The expected order is the file system's listing order, filtered to the four real folders.
  for (const std::string& name : testing::listing_order(domain::derived_data_folder(home))) {
    if (items.contains(name)) expected.push_back(domain::derived_data_folder(home) + "/" + name);
  }
  // Guards against a fixture that made fewer folders, which would let the comparison pass on too
  // little.
  ASSERT_EQ(expected.size(), 4u);

  testing::RecordingSink sink;
  const ScannerOutput output = derived_data(home, sink);
  std::vector<std::string> paths;
  for (const auto& item : output.items) paths.push_back(item.path);
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(output.unreadable, 0u);
  // One progress event per item, none for skipped entries.
  EXPECT_EQ(sink.progress().size(), 4u);
}

TEST(DerivedData, MissingFolderGivesNothing) {
  TempDir dir;
  // Xcode's folder exists but DerivedData does not: no items, no unreadable count and no events.
  testing::make_dirs(dir / "home/Library/Developer/Xcode");
  testing::RecordingSink sink;
  const ScannerOutput output = derived_data(dir / "home", sink);
  EXPECT_TRUE(output.items.empty());
  EXPECT_EQ(output.unreadable, 0u);
  EXPECT_TRUE(sink.events().empty());
}

TEST(XcodeScanners, AFolderLinkedToTheRootTheHomeOrAboveListsNothingAndCountsOnce) {
  TempDir dir;
  const std::string home = dir / "home";
  testing::make_dirs(home + "/Documents");
  testing::make_dirs(home + "/Library/Developer/Xcode");
  testing::make_dirs(dir / "other-disk/DerivedData/App-abcdefghij");
  testing::make_dirs(dir / "other-disk/Archives/App.xcarchive");
  // Both DerivedData and Archives are linked to the target. The root, home with or without a
  // trailing slash, and the folder holding home are unsafe places: no items and one unreadable
  // each. The other disk's folders list normally and give their one item.
  const struct {
    std::string target;
    std::size_t items;
    std::uint64_t unreadable;
  } cases[] = {
      {"/", 0, 1},
      {home, 0, 1},
      {home + "/", 0, 1},
      {dir.path(), 0, 1},
      {dir / "other-disk/DerivedData", 1, 0},  // another disk: normal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Removes the previous case's links so new ones can be made; std::filesystem::remove deletes a
    // link, not its target, and a missing path raises no error.
    std::filesystem::remove(domain::derived_data_folder(home));
    std::filesystem::remove(domain::archives_folder(home));
    testing::make_symlink(c.target, domain::derived_data_folder(home));
    // Only the other-disk case points Archives at a folder of its own; every other case links both
    // to the same target.
    const std::string archives_target =
        c.target == dir / "other-disk/DerivedData" ? std::string(dir / "other-disk/Archives") : c.target;
    testing::make_symlink(archives_target, domain::archives_folder(home));
    testing::RecordingSink sink;
    const ScannerOutput data = derived_data(home, sink);
    EXPECT_EQ(data.items.size(), c.items);
    EXPECT_EQ(data.unreadable, c.unreadable);
    const ArchiveScan found = archives(home);
    EXPECT_EQ(found.output.items.size(), c.items);
    EXPECT_EQ(found.output.unreadable, c.unreadable);
  }
}

TEST(DerivedData, SkipsAFolderWhosePathIsNotUtf8) {
  TempDir dir;
  // A byte that is not valid UTF-8 makes the path unusable: it is skipped before measuring, counts
  // one unreadable and emits no progress event.
  testing::make_derived_data(dir / "home", "bad\xff-abcdefghij", 1000);
  const std::string good = testing::make_derived_data(dir / "home", "Good", 1000);
  testing::RecordingSink sink;
  const ScannerOutput output = derived_data(dir / "home", sink);
  ASSERT_EQ(output.items.size(), 1u);
  EXPECT_EQ(output.items[0].path, good);
  EXPECT_EQ(output.unreadable, 1u);
  EXPECT_EQ(sink.progress().size(), 1u);
}

TEST(Archives, FindsArchivesAtTwoLevelsAndGroupsWithoutThem) {
  TempDir dir;
  const std::string home = dir / "home";
  const std::string folder = domain::archives_folder(home);
  testing::write_file_of_size(dir / "elsewhere/Real.xcarchive/blob", 1 << 20);
  testing::make_archive(home, "Old.xcarchive", 1000);
  testing::make_archive(home, "2024-05-01/App 5-1-24.xcarchive", 1000);
  testing::make_archive(home, "2024-05-01/.Hidden.xcarchive", 1000);
  testing::make_archive(home, "2024-05-01/notes", 1000);
  // A file and a link that end in .xcarchive are not folders, so the first group yields only its
  // two real archives, hidden one included; its notes folder gives nothing.
  testing::write_file(folder + "/2024-05-01/Stray.xcarchive", "a file");
  testing::make_symlink(dir / "elsewhere/Real.xcarchive", folder + "/2024-05-01/Link.xcarchive");
  // These three groups hold no real archive folder, not even through a link, so each is taken as
  // an archive itself.
  testing::make_archive(home, "Empty Group", 0);
  testing::make_archive(home, "Files Only", 0);
  testing::write_file(folder + "/Files Only/readme.txt", "x");
  testing::make_archive(home, "Links Only", 0);
  testing::make_symlink(dir / "elsewhere/Real.xcarchive", folder + "/Links Only/Real.xcarchive");
  // A folder named only ".xcarchive" is an archive whose name is empty once the ending is cut.
  testing::make_archive(home, "Bare/.xcarchive", 0);
  // The ending is matched case by case, so Upper.XCARCHIVE is not an archive and Lower is taken
  // whole.
  testing::make_archive(home, "Lower/Upper.XCARCHIVE", 0);
  // Hidden entries at the top level are skipped, and with them every archive inside a hidden
  // group.
  testing::make_archive(home, ".HiddenTop.xcarchive", 1000);
  testing::make_archive(home, ".hidden group/In.xcarchive", 1000);
  // Links at the top level are not folders, so neither the linked archive nor the linked group
  // gives anything.
  testing::make_symlink(dir / "elsewhere/Real.xcarchive", folder + "/Linked.xcarchive");
  testing::make_symlink(dir / "elsewhere", folder + "/Linked Group");

  const ArchiveScan scan = archives(home);
  const std::map<std::string, std::string> expected = {
      {folder + "/Old.xcarchive", "Old"},
      {folder + "/2024-05-01/App 5-1-24.xcarchive", "App 5-1-24"},
      {folder + "/2024-05-01/.Hidden.xcarchive", ".Hidden"},
      {folder + "/Empty Group", "Empty Group"},
      {folder + "/Files Only", "Files Only"},
      {folder + "/Links Only", "Links Only"},
      {folder + "/Bare/.xcarchive", ""},
      {folder + "/Lower", "Lower"},
  };
  EXPECT_EQ(names_by_path(scan.output.items), expected);
  EXPECT_EQ(scan.output.items.size(), expected.size());
  EXPECT_EQ(scan.handed_on, scan.output.items);
  EXPECT_EQ(scan.output.unreadable, 0u);

  for (const domain::ScanItem& item : scan.output.items) {
    SCOPED_TRACE(item.path);
    EXPECT_EQ(item.id, domain::item_id(domain::ScanCategory::XcodeArchives, item.path));
    EXPECT_EQ(item.category, domain::ScanCategory::XcodeArchives);
    EXPECT_EQ(item.safety, domain::SafetyLevel::HighRisk);
    EXPECT_FALSE(item.eligible);
    EXPECT_FALSE(item.cleanup_supported);
    EXPECT_EQ(item.explanation, kArchiveExplanation);
    EXPECT_EQ(item.regenerate_hint, std::nullopt);
    EXPECT_EQ(item.project_path, std::nullopt);
    EXPECT_EQ(item.has_lockfile, std::nullopt);
    EXPECT_EQ(item.access_error, std::nullopt);
    // The size equals a fresh measurement, and device and inode match the folder's own identity.
    EXPECT_EQ(item.size_bytes, walk::dir_size(item.path, never).bytes);
    const auto identity = posix::dir_identity(item.path);
    ASSERT_TRUE(identity);
    EXPECT_EQ(item.path_dev, identity->dev);
    EXPECT_EQ(item.path_ino, identity->ino);
  }
}

TEST(Archives, ItemsFollowTheListingOrder) {
  TempDir dir;
  const std::string home = dir / "home";
  for (const char* group : {"G1", "G2", "G3"}) {
    for (const char* archive : {"A.xcarchive", "B.xcarchive", "C.xcarchive"}) {
      testing::make_archive(home, std::string(group) + "/" + archive, 0);
    }
  }
  testing::make_archive(home, "Top.xcarchive", 0);
  std::vector<std::string> expected;
  const std::string folder = domain::archives_folder(home);
  // The expected order walks the top level in listing order: Top.xcarchive stands alone, and each
  // group contributes its archives in its own listing order, so one group's items stay together.
  for (const std::string& entry : testing::listing_order(folder)) {
    if (entry == "Top.xcarchive") {
      expected.push_back(folder + "/" + entry);
      continue;
    }
    for (const std::string& inner : testing::listing_order(folder + "/" + entry)) {
      expected.push_back(folder + "/" + entry + "/" + inner);
    }
  }
  std::vector<std::string> paths;
  for (const auto& item : archives(home).output.items) paths.push_back(item.path);
  EXPECT_EQ(paths, expected);
}

TEST(Archives, ArchiveItemNamesAndDatesTheFolder) {
  TempDir dir;
  const std::string path = testing::make_archive(dir / "home", "G/Shop.xcarchive", 4000);
  testing::set_mtime(path, 1650000000, 123456789);
  const auto measured = archive_item(path, "Shop.xcarchive", never);
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->item.name, "Shop");
  EXPECT_EQ(measured->item.last_modified_ms, 1650000000123u);
  EXPECT_EQ(measured->item.size_bytes, testing::allocated_bytes(path + "/data.bin"));
  EXPECT_EQ(measured->unreadable, 0u);
  // A name without the ending stays whole; a name that is only the ending leaves "".
  EXPECT_EQ(archive_item(path, "Group", never)->item.name, "Group");
  EXPECT_EQ(archive_item(path, ".xcarchive", never)->item.name, "");

  // A cancel raised before the call gives nothing, not a partial item.
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(archive_item(path, "Shop.xcarchive", cancel).has_value());

  // A missing path is still an item: its measurement counts one unreadable entry, reported as
  // access_error, with no date and no inode.
  const auto gone = archive_item(dir / "home/missing.xcarchive", "missing.xcarchive", never);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->unreadable, 1u);
  EXPECT_EQ(gone->item.access_error, "1 entry could not be read, so the size shown is a lower bound.");
  EXPECT_EQ(gone->item.last_modified_ms, std::nullopt);
  EXPECT_EQ(gone->item.path_ino, std::nullopt);
}

TEST(Archives, CancellingKeepsTheArchivesMeasuredBefore) {
  TempDir dir;
  for (const char* name : {"G1/A.xcarchive", "G1/B.xcarchive", "G2/C.xcarchive", "D.xcarchive"}) {
    testing::make_archive(dir / "home", name, 1000);
  }
  std::atomic<bool> cancel{false};
  // Whichever archive is listed first is handed on, then cancel is raised; the next loop check
  // stops both levels, so exactly one item is kept.
  const ArchiveScan scan = archives(dir / "home", cancel, [&] { cancel = true; });
  EXPECT_EQ(scan.output.items.size(), 1u);
  EXPECT_EQ(scan.handed_on.size(), 1u);

  std::atomic<bool> raised{true};
  // Raised from the start, the top-level loop stops before its first entry.
  EXPECT_TRUE(archives(dir / "home", raised).output.items.empty());
}

TEST(Archives, MissingFolderGivesNothing) {
  TempDir dir;
  // Unlike a folder linked to an unsafe place, a missing one counts nothing.
  const ArchiveScan scan = archives(dir / "home");
  EXPECT_TRUE(scan.output.items.empty());
  EXPECT_EQ(scan.output.unreadable, 0u);
}

TEST(Archives, SkipsArchivesWhosePathIsNotUtf8) {
  TempDir dir;
  const std::string home = dir / "home";
  for (const char* bad : {"bad\xff.xcarchive", "group\xff/A.xcarchive", "group\xff/B.xcarchive"}) {
    testing::make_archive(home, bad, 1000);
  }
  // Four count unreadable: the top-level archive, both archives inside the group (its name is not
  // valid UTF-8, but it is still listed), and this empty group, taken as an archive itself.
  testing::make_archive(home, "empty\xff", 0);
  const std::string good = testing::make_archive(home, "Good.xcarchive", 1000);
  const ArchiveScan scan = archives(home);
  ASSERT_EQ(scan.output.items.size(), 1u);
  EXPECT_EQ(scan.output.items[0].path, good);
  EXPECT_EQ(scan.handed_on.size(), 1u);
  EXPECT_EQ(scan.output.unreadable, 4u);
}

TEST(XcodeScanners, CountUnreadablePlaces) {
  TempDir dir;
  const std::string home = dir / "home";
  const std::string derived = testing::make_derived_data(home, "App-abcdefghij", 1000);
  const std::string archive = testing::make_archive(home, "G/App.xcarchive", 1000);
  testing::make_archive(home, "Locked/Unseen.xcarchive", 1000);
  // Permissions of 0 lock two folders inside measured archives, one in DerivedData, and one whole
  // group. The scans run inside run_unprivileged and report back as a single text.
  for (const std::string& locked :
       {derived + "/Index", archive + "/dSYMs", archive + "/Products", domain::archives_folder(home) + "/Locked"}) {
    testing::make_dirs(locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  }
  const std::string answer = testing::run_unprivileged([&] {
    testing::RecordingSink sink;
    const ScannerOutput data = derived_data(home, sink);
    const ArchiveScan found = archives(home);
    std::string text = std::to_string(data.unreadable) + "|" + std::to_string(found.output.unreadable);
    for (const auto& item : data.items) text += "|" + item.access_error.value_or("none");
    for (const auto& item : found.output.items) text += "|" + item.name + ":" + item.access_error.value_or("none");
    return text;
  });
  // DerivedData counts 1, from its locked Index. Archives counts 3: the group that cannot be
  // listed counts 1 and hides Unseen.xcarchive, and App's two locked folders count 2, which its
  // access_error reports.
  EXPECT_EQ(answer,
            "1|3"
            "|1 entry could not be read, so the size shown is a lower bound."
            "|App:2 entries could not be read, so the size shown is a lower bound.");
}

}  // namespace
}  // namespace quillbay::scanners::xcode
