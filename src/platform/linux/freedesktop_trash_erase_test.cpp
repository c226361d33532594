/*
 * Tests deleting Trash entries for good, first through the delete_from_trash command on an ext4
 * volume the test mounts, then through FreedesktopTrash::erase on a home Trash in a temporary
 * folder. The fixture fills a folder and moves it to the Trash, keeping its original path and
 * identity for the erase call. Each test then swaps the entry, mounts inside it, pins one file or
 * races two processes, and checks the refusal reason and what stays on disk.
 */
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/freedesktop_trash.h"
#include "posix/file_system.h"
#include "posix/remove_tree.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

namespace quillbay::platform {
namespace {

namespace support = quillbay::testing;
using Reason = EraseFailure::Reason;
using support::Json;

// Falls back to a default-constructed identity instead of failing, so a folder that cannot be read
// still gives the tests a value to pass on.
domain::DirIdentity identity_of(const std::string& path) {
  return posix::dir_identity(path).value_or(domain::DirIdentity{});
}

// Maps <trash>/files/<name> to <trash>/info/<name>.trashinfo; for example
// ".../Trash/files/node_modules" gives ".../Trash/info/node_modules.trashinfo".
std::string info_of(const std::string& entry) {
  const std::filesystem::path path(entry);
  return (path.parent_path().parent_path() / "info" / path.filename()).string() + ".trashinfo";
}

// A folder full enough that deleting it shows in the free space.
void fill(const std::string& folder) {
  // Writes 30 files of 100000 bytes, 3000000 bytes in all, which is the lower bound checked on
  // freedBytes. File n goes to pkg<n % 6>, so file1 sits in pkg1 and file2 in pkg2, the paths the
  // later tests look at.
  for (int n = 0; n < 30; ++n) {
    support::write_file_of_size(folder + "/pkg" + std::to_string(n % 6) + "/lib/file" + std::to_string(n), 100000);
  }
}

// Reclaim into a volume's own Trash on a file system the test makes, then
// delete for good through the command: free space, Trash and history agree.
TEST(DeleteFromTrashOnAVolume, FreesAtLeastWhatItRecordsAndLeavesNoTrace) {
  support::TempDir place;
  const support::Ext4Volume volume(place.path());
  ASSERT_TRUE(volume.mounted()) << volume.problem();
  FreedesktopTrash trash(place / "home", place / "data");
  support::AppHarness h({}, &trash);
  const std::string projects = volume.root() + "/projects";
  fill(support::make_js_project(projects + "/app", 0));
  h.ok("add_scan_root", {{"path", projects}});
  h.scan();
  const Json items = h.ok("get_scan_results")["items"];
  ASSERT_EQ(items.size(), 1u);
  const Json record = h.ok("reclaim_items", {{"itemIds", {items[0]["id"]}}})["records"][0];
  const std::string entry = record["trashPath"];
  // The folder lies on the test's own volume, so it must land in that volume's .Trash-<euid> and
  // not in the home Trash.
  ASSERT_EQ(entry, volume.root() + "/.Trash-" + std::to_string(::geteuid()) + "/files/node_modules");
  ASSERT_TRUE(support::exists(info_of(entry)));

  const auto before = posix::available_bytes(volume.root());
  const Json answer = h.ok("delete_from_trash",
                           {{"records", {{{"itemId", record["itemId"]}, {"timestampMs", record["timestampMs"]}}}}});
  const auto after = posix::available_bytes(volume.root());
  ASSERT_EQ(answer["deletedCount"], 1) << answer.dump();
  const std::uint64_t freed = answer["records"][0]["freedBytes"];
  EXPECT_GE(freed, 3000000u);
  ASSERT_TRUE(before && after);
  // The volume's free space must grow by at least what the answer records as freed.
  EXPECT_GE(*after, *before + freed);
  EXPECT_FALSE(support::exists(entry));
  EXPECT_FALSE(support::exists(info_of(entry)));
  const Json history = h.ok("get_reclaim_history");
  EXPECT_TRUE(history[0].contains("deletedAtMs"));
  EXPECT_EQ(history[0]["freedBytes"], freed);
}

class FreedesktopTrashEraseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support::make_dirs(dir_ / "home");
    support::make_dirs(dir_ / "data");
  }

  // Moves a filled folder at `relative` to the home Trash; its entry.
  std::string trashed(const std::string& relative) {
    const std::string folder = dir_ / relative;
    fill(folder);
    original_ = folder;
    identity_ = identity_of(folder);
    const auto moved = trash_.move_to_trash(folder, identity_);
    EXPECT_TRUE(moved.has_value());
    return moved ? moved->path : std::string();
  }

  support::TempDir dir_;
  // Built from dir_, so dir_ must stay declared above it to be constructed first.
  FreedesktopTrash trash_{dir_ / "home", dir_ / "data"};
  std::string original_;
  domain::DirIdentity identity_;
};

// A different folder under the entry's name counts as Replaced. A link there, a different original
// path or a missing record counts as NotInTrash. No case may touch the folder outside or the
// user's file in the swapped folder.
TEST_F(FreedesktopTrashEraseTest, RefusesAnEntryThatIsNotTheFolderMovedThere) {
  support::write_file(dir_ / "outside/kept.txt", "kept");
  const struct {
    const char* what;
    std::function<void(const std::string& entry, std::string& original)> change;
    Reason reason;
  } cases[] = {
      {"swapped for another folder",
       [this](const std::string& entry, std::string&) {
         std::filesystem::rename(entry, dir_ / "away");
         support::write_file(entry + "/user.txt", "kept");
       },
       Reason::Replaced},
      {"swapped for a link to a folder outside",
       [this](const std::string& entry, std::string&) {
         std::filesystem::rename(entry, dir_ / "away");
         support::make_symlink(dir_ / "outside", entry);
       },
       Reason::NotInTrash},
      {"asked about another original path", [](const std::string&, std::string& original) { original += "-other"; },
       Reason::NotInTrash},
      {"its record gone", [](const std::string& entry, std::string&) { std::filesystem::remove(info_of(entry)); },
       Reason::NotInTrash},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case trashes a fresh folder under its own p<n>. All of them are named node_modules, so
    // the entries build up in one home Trash under numbered names.
    const std::string entry = trashed("p" + std::to_string(n++) + "/node_modules");
    std::string original = original_;
    c.change(entry, original);
    const auto erased = trash_.erase(entry, original, identity_);
    ASSERT_FALSE(erased.has_value());
    EXPECT_EQ(erased.error().reason, c.reason);
    EXPECT_EQ(support::read_file(dir_ / "outside/kept.txt"), "kept");
    if (support::exists(entry + "/user.txt")) {
      EXPECT_EQ(support::read_file(entry + "/user.txt"), "kept");
    }
    // Cleared so that the next case's rename to "away" finds nothing there.
    std::filesystem::remove_all(dir_ / "away");
  }
}

TEST_F(FreedesktopTrashEraseTest, AVolumeMountedInsideIsRefusedBeforeAnythingIsDeleted) {
  const std::string entry = trashed("app/node_modules");
  support::make_dirs(entry + "/pkg0/mnt");
  const support::Mount mount("tmpfs", entry + "/pkg0/mnt", "tmpfs", 0);
  // Mounting a tmpfs needs root; without it the test stops here.
  ASSERT_TRUE(mount.mounted()) << "mounting needs root: " << posix::error_text(errno);
  support::write_file(entry + "/pkg0/mnt/on-the-mount.txt", "stays");
  const auto erased = trash_.erase(entry, original_, identity_);
  ASSERT_FALSE(erased.has_value());
  EXPECT_EQ(erased.error().reason, Reason::MountInside);
  // Refused before any removal: the files, the record and the file on the mount all remain.
  EXPECT_TRUE(support::exists(entry + "/pkg1/lib/file1"));
  EXPECT_TRUE(support::exists(info_of(entry)));
  EXPECT_EQ(support::read_file(entry + "/pkg0/mnt/on-the-mount.txt"), "stays");
}

TEST_F(FreedesktopTrashEraseTest, APartialDeletionKeepsTheRecordOfWhatStays) {
  const std::string entry = trashed("app/node_modules");
  // An immutable file2 makes its unlink fail with EPERM, so the removal stops partway.
  ASSERT_EQ(std::system(("chattr +i '" + entry + "/pkg2/lib/file2'").c_str()), 0) << "chattr from e2fsprogs";
  const auto erased = trash_.erase(entry, original_, identity_);
  // The flag is cleared before any assertion can end the test, so the temporary folder can still
  // be removed.
  ASSERT_EQ(std::system(("chattr -i '" + entry + "/pkg2/lib/file2'").c_str()), 0);
  ASSERT_FALSE(erased.has_value());
  EXPECT_EQ(erased.error().reason, Reason::Partial);
  EXPECT_EQ(erased.error().message, "Operation not permitted");
  EXPECT_TRUE(support::exists(entry + "/pkg2/lib/file2"));
  // The removal deletes what it can (pkg1 is gone) but keeps the record and the entry, which holds
  // still accepts.
  EXPECT_FALSE(support::exists(entry + "/pkg1"));
  EXPECT_TRUE(support::exists(info_of(entry)));
  EXPECT_TRUE(trash_.holds(entry, original_, identity_));
}

// Two processes deleting the same entry at once: one deletes it, the other
// finds it gone; neither touches anything else.
TEST_F(FreedesktopTrashEraseTest, TwoProcessesDeletingTheSameEntryEndCleanly) {
  const std::string entry = trashed("app/node_modules");
  // Adds 400 small files in 40 folders so the removal lasts long enough for the two processes to
  // overlap.
  for (int n = 0; n < 400; ++n)
    support::write_file(entry + "/d" + std::to_string(n % 40) + "/f" + std::to_string(n), "x");
  support::write_file(dir_ / "app/kept.txt", "kept");
  // A start gate: each child blocks on one byte and both are released by the single two-byte
  // write.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    if (child == 0) {
      char byte;
      ::close(go[1]);
      // Exit code 0 means erased, 1 means refused as NotInTrash and 2 means any other refusal.
      // Code 9 means the gate failed.
      if (::read(go[0], &byte, 1) != 1) ::_exit(9);
      const auto erased = trash_.erase(entry, original_, identity_);
      ::_exit(erased ? 0 : erased.error().reason == Reason::NotInTrash ? 1 : 2);
    }
  }
  ::close(go[0]);
  EXPECT_EQ(::write(go[1], "gg", 2), 2);
  ::close(go[1]);
  int outcomes[3] = {0, 0, 0};
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Codes 2 and 9 fail here, and this check also keeps the index into outcomes in range.
    ASSERT_LT(WEXITSTATUS(status), 3);
    ++outcomes[WEXITSTATUS(status)];
  }
  // Exactly one process deleted the entry and the other found it already gone.
  EXPECT_EQ(outcomes[0], 1);
  EXPECT_EQ(outcomes[1], 1);
  EXPECT_FALSE(support::exists(entry));
  EXPECT_FALSE(support::exists(info_of(entry)));
  EXPECT_EQ(support::read_file(dir_ / "app/kept.txt"), "kept");
}

}  // namespace
}  // namespace quillbay::platform
