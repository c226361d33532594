/*
 * Tests of folder identities, mtime_ms and the path helpers canonicalize and is_under_any, run on
 * real files in a TempDir.
 */
#include "posix/file_system.h"

#include <gtest/gtest.h>

#include "posix/stat.h"
#include "support/temp_dir.h"

namespace quillbay::posix {
namespace {

using testing::TempDir;

TEST(DirIdentity, OnlyRealDirectoriesHaveOne) {
  TempDir dir;
  testing::make_dirs(dir / "real");
  testing::write_file(dir / "file", "x");
  testing::make_symlink(dir / "real", dir / "link");

  struct stat st {};
  // lstat does not follow links, so it gives the device and inode the identity must repeat.
  ASSERT_EQ(::lstat((dir / "real").c_str(), &st), 0);
  const auto real = dir_identity(dir / "real");
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(real->dev, device_number(st));
  EXPECT_EQ(real->ino, st.st_ino);
  // Every file system these tests run on gives a birth time or a generation.
  EXPECT_TRUE(real->birth_time_ns || real->generation);
  // A link to a folder has no identity, nor do a plain file and a missing path.
  EXPECT_FALSE(dir_identity(dir / "link").has_value());
  EXPECT_FALSE(dir_identity(dir / "file").has_value());
  EXPECT_FALSE(dir_identity(dir / "missing").has_value());
}

TEST(MtimeMs, TruncatesToWholeMillisecondsAndRefusesPreEpoch) {
  struct Case {
    long long seconds;
    long nanoseconds;
    std::optional<std::uint64_t> expected;
  };
  // The time is cut to whole milliseconds: 1 s plus 999,999 ns is 1000.999999 ms and gives 1000, 1
  // s plus 1,999,999 ns gives 1001, and a time one second before the epoch gives nothing.
  const Case cases[] = {{0, 0, 0}, {1, 999'999, 1000}, {1, 1'999'999, 1001}, {-1, 0, std::nullopt}};
  TempDir dir;
  testing::write_file(dir / "f", "x");
  for (const Case& c : cases) {
    testing::set_mtime(dir / "f", c.seconds, c.nanoseconds);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "f").c_str(), &st), 0);
    EXPECT_EQ(mtime_ms(st), c.expected) << c.seconds << "s " << c.nanoseconds << "ns";
  }
}

TEST(Canonicalize, ResolvesLinksAndReportsMissingPaths) {
  TempDir dir;
  testing::make_dirs(dir / "real/sub");
  testing::make_symlink(dir / "real", dir / "link");
  const auto real = canonicalize(dir / "real/sub");
  ASSERT_TRUE(real.has_value());
  // The link, "." and ".." all resolve away, giving the same path as real/sub.
  EXPECT_EQ(canonicalize(dir / "link/./sub/../sub"), real);
  // The failure carries the system's text for ENOENT, from error_text.
  EXPECT_EQ(canonicalize(dir / "nope").error(), "No such file or directory");
}

TEST(IsUnderAny, ComparesByComponentsAndCanonicalForms) {
  TempDir dir;
  testing::make_dirs(dir / "a/b/c");
  testing::make_dirs(dir / "a/bc");
  testing::make_symlink(dir / "a", dir / "link");
  EXPECT_TRUE(is_under_any(dir / "a/b/c", {dir / "x", dir / "a/b"}));
  EXPECT_TRUE(is_under_any(dir / "a/b", {dir / "a/b/"}));
  // Paths compare by whole components, so "a/bc" is not inside "a/b" although its text starts with
  // it.
  EXPECT_FALSE(is_under_any(dir / "a/bc", {dir / "a/b"}));
  // The link is resolved first, so "link/b/c" lies inside "a".
  EXPECT_TRUE(is_under_any(dir / "link/b/c", {dir / "a"}));
  EXPECT_TRUE(is_under_any("/gone/x/y", {"/gone/x"}));  // missing paths compare as given
  // With no roots, no path lies inside any of them.
  EXPECT_FALSE(is_under_any(dir / "a", {}));
}

}  // namespace
}  // namespace quillbay::posix
