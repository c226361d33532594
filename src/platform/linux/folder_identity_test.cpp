// "Is this still the folder I saw", asked by the reclaim and by put back,
// on a file system of the test's own where a folder deleted and made again
// gets the same inode number, with the real Trash.
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/freedesktop_trash.h"
#include "posix/file_system.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/private_volume.h"

namespace quillbay::platform {
namespace {

namespace support = quillbay::testing;
using support::Json;

// Deletes the folder and makes a new one at the same path holding a user's
// file, as a package manager's clean install or a script would. A file
// system hands out the lowest free inode number near the parent folder
// (ext4 does), so new folders are made where the first one was made, and
// kept, until one gets the freed number; that one is moved into place. The
// reuse is required, so that the cases prove more than the inode number is
// compared.
void make_again(const std::string& folder, const std::string& birthplace) {
  const std::uint64_t old_ino = posix::dir_identity(folder).value().ino;
  std::filesystem::remove_all(folder);
  const std::string nursery = birthplace + "/nursery";
  for (int n = 0; n < 1000 && !support::exists(folder); ++n) {
    const std::string fresh = nursery + "-" + std::to_string(n);
    std::filesystem::create_directory(fresh);
    if (posix::dir_identity(fresh).value().ino == old_ino) std::filesystem::rename(fresh, folder);
  }
  for (int n = 0; n < 1000; ++n) std::filesystem::remove(nursery + "-" + std::to_string(n));
  ASSERT_TRUE(support::exists(folder)) << "the file system did not reuse the inode number";
  ASSERT_EQ(posix::dir_identity(folder).value().ino, old_ino);
  support::write_file(folder + "/mine.txt", "the user's own file");
}

// Replaces the folder by renaming a new one, holding a user's file, over it.
void rename_over(const std::string& folder) {
  const std::string other = folder + ".other";
  support::write_file(other + "/mine.txt", "the user's own file");
  std::filesystem::remove_all(folder);
  std::filesystem::rename(other, folder);
}

struct Replacement {
  std::string name;
  std::function<void(const std::string& folder)> replace;
  bool same_folder;  // whether the folder is still the one first seen
};

// The ways a folder first made in `birthplace` may be found again.
std::vector<Replacement> replacements(const std::string& birthplace) {
  return {
      {"deleted and made again", [birthplace](const std::string& folder) { make_again(folder, birthplace); }, false},
      {"renamed over", rename_over, false},
      {"left alone", [](const std::string&) {}, true},
  };
}

class FolderIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!volume.problem().empty()) GTEST_FAIL() << volume.problem();
    support::make_dirs(volume / "home");
    support::make_dirs(root);
    h.ok("add_scan_root", {{"path", root}});
  }

  void rescan() {
    h.scan();
    const Json results = h.ok("get_scan_results");
    for (const Json& item : results["items"]) ids[item["name"]] = item["id"];
  }

  Json reclaim(const std::string& name) {
    const Json outcome = h.ok("reclaim_items", {{"itemIds", {ids[name]}}});
    EXPECT_EQ(outcome["records"].size(), 1u);
    return outcome["records"].empty() ? Json() : outcome["records"][0];
  }

  std::string restore_error(const Json& record) {
    const Json keys = {{{"itemId", record["itemId"]}, {"timestampMs", record["timestampMs"]}}};
    return h.ok("restore_items", {{"records", keys}})["records"][0].value("error", "");
  }

  std::optional<bool> presence_of(const Json& record) {
    for (const Json& entry : h.ok("get_trash_presence")) {
      if (entry["itemId"] == record["itemId"] && entry["timestampMs"] == record["timestampMs"]) {
        return entry["inTrash"].get<bool>();
      }
    }
    return std::nullopt;
  }

  support::PrivateVolume volume;
  FreedesktopTrash trash{volume / "home", volume / "data"};
  support::AppHarness h{{}, &trash};
  const std::string root = volume / "root";
  std::map<std::string, std::string> ids;
};

TEST(FolderIdentity, ADirectoryMadeAgainWithTheSameInodeNumberIsAnotherFolder) {
  support::PrivateVolume volume;
  ASSERT_EQ(volume.problem(), "");
  support::make_dirs(volume / "project/node_modules");
  const auto first = posix::dir_identity(volume / "project/node_modules");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->birth_time_ns.has_value());  // ext4 reports a birth time
  make_again(volume / "project/node_modules", volume / "project");
  const auto second = posix::dir_identity(volume / "project/node_modules");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->ino, first->ino);
  EXPECT_FALSE(domain::is_same_folder(*first, *second));
  EXPECT_TRUE(domain::is_same_folder(*second, *second));
  // Without the stamp, as an older release recorded it, the two are one.
  EXPECT_TRUE(domain::is_same_folder(domain::DirIdentity{first->dev, first->ino, {}, {}}, *second));
}

TEST_F(FolderIdentityTest, ReclaimMovesOnlyTheFolderTheScanSaw) {
  const std::string folder = root + "/alpha/node_modules";
  for (const Replacement& c : replacements(root + "/alpha")) {
    SCOPED_TRACE(c.name);
    support::make_js_project(root + "/alpha", 20000, "package-lock.json");
    rescan();
    c.replace(folder);
    const Json record = reclaim("alpha");
    if (c.same_folder) {
      EXPECT_TRUE(record["success"].get<bool>()) << record.dump();
      EXPECT_FALSE(support::exists(folder));
    } else {
      EXPECT_EQ(record.value("error", ""), "The item at this path changed since the scan; not removing.");
      EXPECT_EQ(support::read_file(folder + "/mine.txt"), "the user's own file");
      EXPECT_FALSE(support::exists(volume / "data/Trash/files/node_modules"));
    }
    std::filesystem::remove_all(volume / "data/Trash");
    std::filesystem::remove_all(root + "/alpha");
  }
}

TEST_F(FolderIdentityTest, PutsBackOnlyTheFolderThatWasMoved) {
  const std::string folder = root + "/alpha/node_modules";
  for (const Replacement& c : replacements(root + "/alpha")) {
    SCOPED_TRACE(c.name);
    support::make_js_project(root + "/alpha", 20000, "package-lock.json");
    rescan();
    const Json record = reclaim("alpha");
    ASSERT_TRUE(record["success"].get<bool>()) << record.dump();
    ASSERT_TRUE(record.contains("pathIno")) << record.dump();
    const std::string entry = record["trashPath"];
    c.replace(entry);
    EXPECT_EQ(presence_of(record), c.same_folder);
    if (c.same_folder) {
      EXPECT_EQ(restore_error(record), "");
      EXPECT_TRUE(support::exists(folder + "/data.bin"));
    } else {
      EXPECT_EQ(restore_error(record), "It is no longer in the Trash.");
      EXPECT_FALSE(support::exists(folder));
      EXPECT_EQ(support::read_file(entry + "/mine.txt"), "the user's own file");
    }
    std::filesystem::remove_all(volume / "data/Trash");
    std::filesystem::remove_all(root + "/alpha");
  }
}

}  // namespace
}  // namespace quillbay::platform
