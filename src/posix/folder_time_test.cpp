/*
 * Checks FolderTime against lstat: exact nanosecond round trips, setting through the held
 * descriptor after the path is swapped, refusal of anything but a real folder, and the owner rule
 * for setting times.
 */
#include "posix/folder_time.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quillbay::posix {
namespace {

namespace support = quillbay::testing;

// Reads the time by path, without following a link and independently of FolderTime, so the two can
// be compared.
std::uint64_t stat_mtime_ns(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

TEST(FolderTime, ReadsAndSetsTheTimeToTheNanosecond) {
  const support::TempDir dir;
  support::make_dirs(dir / "project");
  const auto folder = FolderTime::open(dir / "project");
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(folder->modified_ns(), stat_mtime_ns(dir / "project"));

  // The nonzero nanosecond part would show any loss of precision below a second.
  constexpr std::uint64_t kOldTime = 1'600'000'000'123'456'789;
  ASSERT_TRUE(folder->set_modified_ns(kOldTime).has_value());
  EXPECT_EQ(stat_mtime_ns(dir / "project"), kOldTime);
  EXPECT_EQ(folder->modified_ns(), kOldTime);
}

TEST(FolderTime, SetsTheFolderItOpenedEvenAfterItsPathNamesAnother) {
  const support::TempDir dir;
  support::make_dirs(dir / "project");
  const auto folder = FolderTime::open(dir / "project");
  ASSERT_TRUE(folder.has_value());
  // The descriptor still names the folder now called moved, and a new folder takes the old path;
  // only moved may get the new time of 1'000'000'000 seconds.
  ASSERT_EQ(::rename((dir / "project").c_str(), (dir / "moved").c_str()), 0);
  support::make_dirs(dir / "project");
  const std::uint64_t newcomer = stat_mtime_ns(dir / "project");

  ASSERT_TRUE(folder->set_modified_ns(1'000'000'000'000'000'000).has_value());
  EXPECT_EQ(stat_mtime_ns(dir / "moved"), 1'000'000'000'000'000'000u);
  EXPECT_EQ(stat_mtime_ns(dir / "project"), newcomer);
}

TEST(FolderTime, RefusesALinkAFileAndAMissingFolder) {
  const support::TempDir dir;
  support::make_dirs(dir / "real");
  support::make_symlink(dir / "real", dir / "link");
  support::write_file(dir / "file", "x");
  // A link fails O_NOFOLLOW, a file fails O_DIRECTORY, and a missing name fails outright; each
  // must carry a message.
  for (const char* name : {"link", "file", "missing"}) {
    const auto opened = FolderTime::open(dir / name);
    ASSERT_FALSE(opened.has_value()) << name;
    EXPECT_FALSE(opened.error().empty()) << name;
  }
}

TEST(FolderTime, AnotherUsersFolderKeepsItsTimeAndSaysWhy) {
  const support::TempDir dir;
  // The parent is made searchable so the unprivileged user can reach the folder, which is
  // world-writable; that lets any user set its times to now, but an explicit time needs the owner,
  // so the set fails with EPERM and the time stays.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  support::make_dirs(dir / "root-owned");
  ASSERT_EQ(::chmod((dir / "root-owned").c_str(), 0777), 0);
  const std::uint64_t before = stat_mtime_ns(dir / "root-owned");
  const std::string answer = support::run_unprivileged([&dir] {
    const auto folder = FolderTime::open(dir / "root-owned");
    if (!folder) return "open: " + folder.error();
    const auto set = folder->set_modified_ns(1'000'000'000'000'000'000);
    return set ? std::string("set") : set.error();
  });
  EXPECT_EQ(answer, "Operation not permitted");
  EXPECT_EQ(stat_mtime_ns(dir / "root-owned"), before);
}

}  // namespace
}  // namespace quillbay::posix
