/*
 * Tests FreedesktopTrash against a temporary home and data folder: each case builds a project
 * tree, calls move_to_trash with the path and the DirIdentity taken at scan time, then inspects
 * the files and info folders under data/Trash. The cases check the moved contents and the
 * .trashinfo record with its percent-encoded Path and its DeletionDate, the numbering of clashing
 * names, refusal when the path no longer names the scanned folder, the system's error text for
 * missing paths and tmpfs locations, and refusal of a mount point before anything is written.
 */
#include "platform/linux/freedesktop_trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <gtest/gtest.h>

#include "posix/file_system.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

namespace quillbay::platform {
namespace {

namespace support = quillbay::testing;

// Reads the folder's identity the way a scan would; a failure counts as a test failure naming the
// path, and the test goes on with a default DirIdentity.
domain::DirIdentity identity_of(const std::string& path) {
  const auto identity = posix::dir_identity(path);
  EXPECT_TRUE(identity.has_value()) << path;
  return identity.value_or(domain::DirIdentity{});
}

// "YYYY-MM-DDThh:mm:ss\n", the form of DeletionDate.
bool is_local_time(const std::string& text) {
  // A 'd' marks a place that must hold a digit, and every other character must match exactly; the
  // form is 20 characters, so text without the trailing newline already fails on length.
  const std::string_view form = "dddd-dd-ddTdd:dd:dd\n";
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    // The cast keeps std::isdigit defined for bytes above 0x7F, which a plain char would pass as
    // negative values.
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
  }
  return true;
}

// The error_code overload leaves the iterator at its end instead of throwing, so a folder that
// cannot be opened gives an empty list; sorting makes comparisons independent of directory order.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename());
  }
  std::ranges::sort(names);
  return names;
}

// A fixture home and data folder. The home Trash serves paths on the home
// folder's file system, so the projects live in the same temporary folder.
class FreedesktopTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support::make_dirs(dir_ / "home");
    support::make_dirs(dir_ / "data");
  }

  // An empty relative path gives the Trash folder itself, which the first test removes between
  // cases.
  std::string trash_folder(std::string_view relative) const { return dir_ / ("data/Trash/" + std::string(relative)); }

  support::TempDir dir_;
  // Declared after dir_ so dir_ is initialized first and its paths can be passed here; the home
  // and data folders themselves are only made in SetUp.
  FreedesktopTrash trash_{dir_ / "home", dir_ / "data"};
};

TEST_F(FreedesktopTrashTest, MovesTheFolderIntoTheHomeTrashAndRecordsItsPlace) {
  struct Case {
    std::string project;
    std::string recorded;  // the Path= line's value, relative to the fixture
  };
  // Each name exercises the Path= encoding: a plain name, a space and a percent sign that become
  // %20 and %25, and a two-byte UTF-8 character whose bytes become upper-case %C3%A9.
  const Case cases[] = {
      {"app", "projects/app/node_modules"},
      {"my app%", "projects/my%20app%25/node_modules"},
      {"caf\xc3\xa9", "projects/caf%C3%A9/node_modules"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    const std::string folder = dir_ / ("projects/" + c.project + "/node_modules");
    support::write_file(folder + "/left-pad/index.js", "module.exports = 1;\n");

    // The identity is read just before the move, so it matches the folder and the move must
    // succeed.
    ASSERT_TRUE(trash_.move_to_trash(folder, identity_of(folder)).has_value());

    EXPECT_FALSE(support::exists(folder));
    // The project folder stays; only node_modules leaves it.
    EXPECT_TRUE(support::exists(dir_ / ("projects/" + c.project)));
    EXPECT_EQ(support::read_file(trash_folder("files/node_modules/left-pad/index.js")), "module.exports = 1;\n");
    const std::string info = support::read_file(trash_folder("info/node_modules.trashinfo"));
    // The record must begin with the header, the encoded absolute path and the DeletionDate key,
    // in that order; only the date itself is checked by form.
    const std::string head = "[Trash Info]\nPath=" + dir_ / c.recorded + "\nDeletionDate=";
    ASSERT_TRUE(info.starts_with(head)) << info;
    EXPECT_TRUE(is_local_time(info.substr(head.size()))) << info;
    // Emptying the Trash lets each case start again from the plain name node_modules instead of a
    // numbered one.
    std::filesystem::remove_all(trash_folder(""));
  }
}

TEST_F(FreedesktopTrashTest, SecondFolderOfTheSameNameGetsTheNextNumber) {
  const std::string first = dir_ / "projects/one/node_modules";
  const std::string second = dir_ / "projects/two/node_modules";
  support::write_file(first + "/a", "first");
  support::write_file(second + "/b", "second");
  // A leftover entry without its record also keeps its name.
  support::write_file(trash_folder("files/node_modules.2/stale"), "stale");

  // The first move takes the plain name; the second finds node_modules taken and node_modules.2
  // held by the leftover entry that has no .trashinfo, so it goes to node_modules.3.
  EXPECT_TRUE(trash_.move_to_trash(first, identity_of(first)).has_value());
  EXPECT_TRUE(trash_.move_to_trash(second, identity_of(second)).has_value());

  EXPECT_EQ(support::read_file(trash_folder("files/node_modules/a")), "first");
  EXPECT_EQ(support::read_file(trash_folder("files/node_modules.2/stale")), "stale");
  EXPECT_EQ(support::read_file(trash_folder("files/node_modules.3/b")), "second");
  // Only the two moves wrote records; the leftover still has none.
  EXPECT_EQ(names_in(trash_folder("info")),
            (std::vector<std::string>{"node_modules.3.trashinfo", "node_modules.trashinfo"}));
  const std::string info = support::read_file(trash_folder("info/node_modules.3.trashinfo"));
  EXPECT_NE(info.find("\nPath=" + second + "\n"), std::string::npos) << info;
}

// Whatever the path names other than the expected folder stays in place,
// and the Trash keeps no record of it.
TEST_F(FreedesktopTrashTest, AnythingButTheExpectedFolderStaysWhereItIs) {
  const std::string folder = dir_ / "projects/app/node_modules";
  support::write_file(folder + "/real", "real");
  // The identity of the real folder, taken before it is renamed away to parked.
  const domain::DirIdentity scanned = identity_of(folder);
  std::filesystem::rename(folder, dir_ / "projects/app/parked");

  // A new folder now sits at the same path with a different identity, so the move must fail with
  // path_changed and leave its contents.
  support::write_file(folder + "/impostor", "new");
  auto moved = trash_.move_to_trash(folder, scanned);
  ASSERT_FALSE(moved.has_value());
  EXPECT_TRUE(moved.error().path_changed);
  EXPECT_EQ(support::read_file(folder + "/impostor"), "new");

  std::filesystem::remove_all(folder);
  // Second case: the path becomes a symlink to the real folder; the move must again fail with
  // path_changed, leaving both the link and the target's file.
  support::make_symlink(dir_ / "projects/app/parked", folder);
  moved = trash_.move_to_trash(folder, scanned);
  ASSERT_FALSE(moved.has_value());
  EXPECT_TRUE(moved.error().path_changed);
  EXPECT_TRUE(std::filesystem::is_symlink(folder));
  EXPECT_EQ(support::read_file(dir_ / "projects/app/parked/real"), "real");

  // Neither refusal left an entry or a record in the Trash.
  EXPECT_TRUE(names_in(trash_folder("files")).empty());
  EXPECT_TRUE(names_in(trash_folder("info")).empty());
}

TEST_F(FreedesktopTrashTest, FailuresCarryTheSystemsMessage) {
  // The path does not exist, so the failure carries the system's text and is not reported as
  // path_changed.
  const auto missing = trash_.move_to_trash(dir_ / "projects/gone/node_modules", domain::DirIdentity{1, 1, {}, {}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().path_changed);
  EXPECT_EQ(missing.error().message, "No such file or directory");

  // The desktop keeps no Trash on a tmpfs; nothing moves there.
  struct statfs shm {};
  // The tmpfs case depends on /dev/shm; the test stops here if it cannot be checked.
  ASSERT_EQ(::statfs("/dev/shm", &shm), 0);
  ASSERT_EQ(shm.f_type, 0x01021994) << "/dev/shm is expected to be a tmpfs";
  const support::TempDir memory("/dev/shm");
  const std::string folder = memory / "app/node_modules";
  support::make_dirs(folder);
  // The folder lies under /dev/shm, so the move is refused with the message for system internal
  // mounts and the folder stays.
  const auto internal = trash_.move_to_trash(folder, identity_of(folder));
  ASSERT_FALSE(internal.has_value());
  EXPECT_EQ(internal.error().message, "Trashing on system internal mounts is not supported");
  EXPECT_TRUE(support::exists(folder));
}

TEST_F(FreedesktopTrashTest, AMountedItemIsRefusedBeforeAnythingIsWritten) {
  const std::string item = dir_ / "projects/app/node_modules";
  support::make_dirs(item);
  support::make_dirs(dir_ / "elsewhere/kept");
  // Two ways to put a mount on the item itself: a bind of another folder on the same file system,
  // and a separate tmpfs volume.
  const struct {
    const char* what;
    std::string source;
    const char* type;
    unsigned long flags;
  } cases[] = {
      {"a bind mount of the same file system", dir_ / "elsewhere", nullptr, MS_BIND},
      {"a volume of its own", "tmpfs", "tmpfs", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const support::Mount mount(c.source, item, c.type, c.flags);
    ASSERT_TRUE(mount.mounted()) << "mounting needs root: " << posix::error_text(errno);
    // What the mount shows before the move, to prove afterwards that nothing was created inside
    // it.
    const std::vector<std::string> inside = names_in(item);
    const auto moved = trash_.move_to_trash(item, identity_of(item));
    ASSERT_FALSE(moved.has_value());
    EXPECT_FALSE(moved.error().path_changed);
    EXPECT_EQ(moved.error().message, "The item is a mounted volume; not removing.");
    EXPECT_EQ(names_in(item), inside);  // no .Trash-<uid> made inside
    EXPECT_EQ(names_in(trash_folder("files")), std::vector<std::string>{});
    EXPECT_EQ(names_in(trash_folder("info")), std::vector<std::string>{});
  }
  // The bind source outside the item keeps its only entry, so nothing was removed through the
  // mount.
  EXPECT_EQ(names_in(dir_ / "elsewhere"), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace quillbay::platform
