/*
 * Runs remove_tree_at on real trees: whole removal with one, two and four threads, refusal of any
 * name but the expected folder, mounts left in place, refusals that keep their parents, a low
 * descriptor limit, and the space a removal frees. Several tests need root, to mount or to run as
 * an unprivileged user.
 */
#include "posix/remove_tree.h"
#include "posix/file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "posix/unique_fd.h"
#include "support/mounts.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quillbay::posix {
namespace {

namespace support = quillbay::testing;
using Reason = RemovalFailure::Reason;

// A failed lookup does not stop the test; it goes on with a default-constructed identity.
domain::DirIdentity identity_of(const std::string& path) {
  return posix::dir_identity(path).value_or(domain::DirIdentity{});
}

std::expected<void, RemovalFailure> remove(const std::string& parent, const std::string& name,
                                           const domain::DirIdentity& expected, unsigned threads = 2) {
  // O_PATH is enough because remove_tree_at only duplicates this descriptor and uses it for fstat
  // and as the base of the *at calls.
  const posix::UniqueFd fd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(fd) << parent;
  return remove_tree_at(fd.get(), name, expected, threads);
}

// Outside the entry: a folder and a file that links inside point at.
struct Outside {
  // The outside folder sits beside the trash, so a removal that followed a link would reach
  // kept.txt.
  explicit Outside(const support::TempDir& dir) : folder(dir / "outside"), file(dir / "outside/kept.txt") {
    support::write_file(file, "keep me");
  }
  bool untouched() const { return support::read_file(file) == "keep me"; }
  std::string folder;
  std::string file;
};

// An entry holding every kind of thing a tree can hold, links pointing out.
void build_entry(const std::string& entry, const Outside& outside) {
  support::write_file(entry + "/package.json", "{}");
  std::string deep = entry;
  // Twelve nested levels, each with a file, make a chain that finishes bottom up through each
  // parent's pending count.
  for (int level = 0; level < 12; ++level) {
    deep += "/d" + std::to_string(level);
    support::write_file(deep + "/index.js", "x");
  }
  // Forty sibling folders give several threads separate jobs at once.
  for (int n = 0; n < 40; ++n) support::write_file_of_size(entry + "/wide/p" + std::to_string(n) + "/f", 5000);
  support::make_dirs(entry + "/empty/also-empty");
  // Links to a folder, to a file and to nothing are unlinked as names; none is entered.
  support::make_symlink(outside.folder, entry + "/link-to-folder");
  support::make_symlink(outside.file, entry + "/link-to-file");
  support::make_symlink(entry + "/nowhere", entry + "/dangling");
  // A hard link shares the outside file's inode, so unlinking it drops only one link and kept.txt
  // keeps its content.
  support::make_hard_link(outside.file, entry + "/hard-link");
  // A FIFO is neither a file nor a folder and goes with a plain unlink.
  ASSERT_EQ(::mkfifo((entry + "/pipe").c_str(), 0600), 0);
  ::chmod((entry + "/wide/p3").c_str(), 0500);  // root removes inside anyway
}

TEST(RemoveTree, RemovesTheWholeTreeAndNothingItsLinksPointAt) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    support::TempDir dir;
    const Outside outside(dir);
    const std::string entry = dir / "trash/node_modules";
    build_entry(entry, outside);
    const auto removed = remove(dir / "trash", "node_modules", identity_of(entry), threads);
    ASSERT_TRUE(removed.has_value()) << removed.error().leftovers.first_error;
    EXPECT_FALSE(support::exists(entry));
    // Only the named entry goes; the folder holding it stays.
    EXPECT_TRUE(support::exists(dir / "trash"));
    EXPECT_TRUE(outside.untouched());
  }
}

TEST(RemoveTree, RefusesAnythingButTheExpectedFolderAndTouchesNothing) {
  support::TempDir dir;
  const Outside outside(dir);
  support::write_file(dir / "trash/original/a.txt", "a");
  const domain::DirIdentity original = identity_of(dir / "trash/original");
  support::write_file(dir / "trash/other/b.txt", "b");
  support::make_symlink(outside.folder, dir / "trash/link");
  support::write_file(dir / "trash/file", "f");
  // other is a real folder but not the expected one, link cannot open as a folder without
  // following, file is no folder, gone does not exist, and the last two are not single names, so
  // they are refused before anything opens.
  const struct {
    const char* name;
    domain::DirIdentity expected;
    Reason reason;
    std::string kept;  // a file that must still be there
  } cases[] = {
      {"other", original, Reason::Replaced, dir / "trash/other/b.txt"},
      {"link", identity_of(outside.folder), Reason::Replaced, outside.file},
      {"file", original, Reason::Replaced, dir / "trash/file"},
      {"gone", original, Reason::Missing, dir / "trash/original/a.txt"},
      {"..", original, Reason::Other, dir / "trash/original/a.txt"},
      {"original/a.txt", original, Reason::Other, dir / "trash/original/a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto removed = remove(dir / "trash", c.name, c.expected);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().reason, c.reason);
    EXPECT_TRUE(support::exists(c.kept));
  }
  // Even the link case, whose expected identity is the outside folder's, leaves that folder
  // untouched.
  EXPECT_TRUE(outside.untouched());
}

TEST(RemoveTree, LeavesAMountInsideAndAllItHoldsAndRemovesTheRest) {
  support::TempDir dir;
  support::write_file(dir / "elsewhere/kept.txt", "kept");
  // A bind mount keeps the same device and is caught only by the mount-root attribute, while tmpfs
  // shows a different device; each counts as one mount point.
  const struct {
    const char* what;
    std::string source;
    const char* type;
    unsigned long flags;
  } cases[] = {
      {"a bind mount of the same file system", dir / "elsewhere", nullptr, MS_BIND},
      {"a volume of its own", "tmpfs", "tmpfs", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string entry = dir / "trash/node_modules";
    support::write_file(entry + "/a/beside.txt", "gone");
    support::write_file(entry + "/b/c.txt", "gone");
    support::make_dirs(entry + "/a/mnt");
    const support::Mount mount(c.source, entry + "/a/mnt", c.type, c.flags);
    ASSERT_TRUE(mount.mounted()) << "mounting needs root: " << posix::error_text(errno);
    if (!c.type) {
      ASSERT_TRUE(support::exists(entry + "/a/mnt/kept.txt"));
    }
    support::write_file(entry + "/a/mnt/on-the-mount.txt", "stays");

    const auto removed = remove(dir / "trash", "node_modules", identity_of(entry));
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().reason, Reason::Partial);
    // One mount and no refusal: a stays because it holds mnt, while b and beside.txt are removed.
    EXPECT_EQ(removed.error().leftovers.mount_points, 1u);
    EXPECT_EQ(removed.error().leftovers.refused, 0u);
    EXPECT_EQ(support::read_file(entry + "/a/mnt/on-the-mount.txt"), "stays");
    EXPECT_FALSE(support::exists(entry + "/a/beside.txt"));
    EXPECT_FALSE(support::exists(entry + "/b"));
  }
  EXPECT_EQ(support::read_file(dir / "elsewhere/kept.txt"), "kept");
}

TEST(RemoveTree, AFolderTheUserCannotChangeStaysWithItsParentsAndTheRestGoes) {
  support::TempDir dir;
  // The temporary folder is opened to everyone so the unprivileged user can build a tree in it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string outcome = support::run_unprivileged([&dir] {
    const std::string entry = dir / "mine/node_modules";
    support::write_file(entry + "/locked/kept.txt", "kept");
    support::write_file(entry + "/open/gone.txt", "gone");
    ::chmod((entry + "/locked").c_str(), 0555);
    const auto removed = remove(dir / "mine", "node_modules", identity_of(entry));
    ::chmod((entry + "/locked").c_str(), 0755);
    if (removed) return std::string("removed");
    const RemovalLeftovers& left = removed.error().leftovers;
    return std::to_string(static_cast<int>(removed.error().reason)) + " " + std::to_string(left.refused) + " " +
           left.first_error + " " + std::to_string(support::exists(entry + "/locked/kept.txt")) +
           std::to_string(support::exists(entry + "/open"));
  });
  // Reads as Partial, one refusal with its message, then 1 for locked/kept.txt still there and 0
  // for open gone; that refusal is kept.txt's unlink inside the read-only locked, which keeps
  // locked and node_modules as well.
  EXPECT_EQ(outcome, std::to_string(static_cast<int>(Reason::Partial)) + " 1 Permission denied 10");
}

TEST(RemoveTree, ADeepAndWideTreeNeedsOnlyAFewDescriptors) {
  support::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string outcome = support::run_unprivileged([&dir] {
    const std::string entry = dir / "deep/node_modules";
    // Sixty branches of eleven folders each, 660 in all, under a 40-descriptor limit: a job holds
    // only a name, and jobs are taken newest first, so siblings wait unopened while a thread goes
    // deep.
    for (int branch = 0; branch < 60; ++branch) {
      std::string path = entry + "/b" + std::to_string(branch);
      for (int level = 0; level < 10; ++level) path += "/l";
      support::write_file(path + "/f", "x");
    }
    const rlimit low{40, 40};
    // A distinct answer when the limit cannot be lowered makes the test fail instead of passing
    // without the limit.
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("no limit");
    const auto removed = remove(dir / "deep", "node_modules", identity_of(entry), 2);
    if (!removed) return "left: " + removed.error().leftovers.first_error;
    return std::string(support::exists(entry) ? "still there" : "removed");
  });
  EXPECT_EQ(outcome, "removed");
}

TEST(AvailableBytes, GrowsWhenAFileOnThatFileSystemIsRemoved) {
  support::TempDir dir;
  const support::Ext4Volume volume(dir.path());
  ASSERT_TRUE(volume.mounted()) << volume.problem();
  // A separate ext4 volume gives the space change a file system of its own; 4 << 20 is 4'194'304
  // bytes.
  support::write_file_of_size(volume.root() + "/entry/big", 4 << 20);
  const auto before = available_bytes(volume.root());
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(remove(volume.root(), "entry", identity_of(volume.root() + "/entry")).has_value());
  const auto after = available_bytes(volume.root());
  ASSERT_TRUE(after.has_value());
  // The free space must grow by at least the file's size.
  EXPECT_GE(*after, *before + (4u << 20));
  EXPECT_FALSE(available_bytes(dir / "missing").has_value());
}

}  // namespace
}  // namespace quillbay::posix
