/*
 * Tests of the descriptor helpers, the stat helpers and process_is_gone. Each one works in a fresh
 * TempDir and builds files, folders and links with the testing helpers. Reads are checked against
 * exact bytes, and failures against exact errno values.
 */
#include "posix/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <gtest/gtest.h>

#include "posix/open.h"
#include "posix/process.h"
#include "posix/stat.h"
#include "support/temp_dir.h"

namespace quillbay::posix {
namespace {

using testing::TempDir;

TEST(ReadUpTo, FillsTheBufferOrStopsAtTheEnd) {
  struct Case {
    std::string_view contents;
    std::size_t buffer_size;
    std::string_view expected;
  };
  // Each case reads at most buffer_size bytes: "abcdef" stops at four, "ab" and "" stop at the end
  // of the file, and "abcd" fills the buffer exactly.
  const Case cases[] = {{"abcdef", 4, "abcd"}, {"ab", 4, "ab"}, {"", 4, ""}, {"abcd", 4, "abcd"}};
  TempDir dir;
  for (const Case& c : cases) {
    testing::write_file(dir / "f", c.contents);
    const UniqueFd fd = open_path(dir / "f", O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(fd);
    std::array<char, 8> buffer{};
    // first() trims the eight-byte array to the case's size, so the limit under test is the span's
    // length, not the array's.
    const auto got = read_up_to(fd.get(), std::span(buffer).first(c.buffer_size));
    ASSERT_TRUE(got.has_value()) << c.contents;
    EXPECT_EQ(std::string_view(buffer.data(), *got), c.expected);
  }
}

TEST(ReadUpTo, GivesTheErrorOfAFolder) {
  TempDir dir;
  const UniqueFd fd = open_path(dir.path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::array<char, 4> buffer{};
  // Reading a directory descriptor fails with EISDIR, and read_up_to passes that value on.
  EXPECT_EQ(read_up_to(fd.get(), buffer), std::unexpected(EISDIR));
}

TEST(ReadAll, RefusesMoreThanTheBound) {
  TempDir dir;
  testing::write_file(dir / "f", "12345");
  for (const std::size_t bound : {5U, 4U}) {
    // The file is opened again for each bound, because the first read_all leaves the offset at the
    // end.
    const UniqueFd fd = open_path(dir / "f", O_RDONLY | O_CLOEXEC);
    const auto text = read_all(fd.get(), bound);
    // A bound of exactly the file's five bytes succeeds; four fails with EFBIG.
    if (bound == 5) {
      EXPECT_EQ(text, "12345");
    } else {
      EXPECT_EQ(text, std::unexpected(EFBIG));
    }
  }
}

TEST(ReadLink, GivesTheTargetOfALinkOnly) {
  TempDir dir;
  testing::make_dirs(dir / "real");
  testing::make_symlink("real", dir / "link");
  // The relative target "real" comes back as stored in the link, unresolved.
  EXPECT_EQ(read_link(dir / "link"), "real");
  EXPECT_EQ(read_link(dir / "real"), std::nullopt);
  EXPECT_EQ(read_link(dir / "missing"), std::nullopt);
}

TEST(Rename, ReplacingOrNot) {
  TempDir dir;
  testing::write_file(dir / "a", "A");
  testing::write_file(dir / "b", "B");
  // The refused rename must leave both files as they were, so "b" still reads "B".
  EXPECT_EQ(rename_not_replacing(dir / "a", dir / "b"), std::unexpected(EEXIST));
  EXPECT_EQ(testing::read_file(dir / "b"), "B");
  EXPECT_TRUE(rename_not_replacing(dir / "a", dir / "c").has_value());
  EXPECT_EQ(testing::read_file(dir / "c"), "A");
  EXPECT_TRUE(rename_replacing(dir / "c", dir / "b").has_value());
  EXPECT_EQ(testing::read_file(dir / "b"), "A");
  EXPECT_FALSE(testing::exists(dir / "c"));
  // Once "c" is gone, the replacing rename fails with ENOENT.
  EXPECT_EQ(rename_replacing(dir / "c", dir / "b"), std::unexpected(ENOENT));
}

TEST(RemoveFile, RemovesAFileAndRefusesAFolder) {
  TempDir dir;
  testing::write_file(dir / "f", "x");
  testing::make_dirs(dir / "d");
  EXPECT_TRUE(remove_file(dir / "f").has_value());
  EXPECT_FALSE(testing::exists(dir / "f"));
  EXPECT_EQ(remove_file(dir / "f"), std::unexpected(ENOENT));
  // unlink refuses a directory; only the failure is checked, not which errno it gives.
  EXPECT_FALSE(remove_file(dir / "d").has_value());
  EXPECT_TRUE(testing::exists(dir / "d"));
}

TEST(OpenFolderWithoutLinks, RefusesEveryLinkOnTheWay) {
  TempDir dir;
  testing::make_dirs(dir / "real/sub");
  testing::make_symlink(dir / "real", dir / "link");
  testing::write_file(dir / "file", "x");
  struct Case {
    std::string path;
    int error;  // 0: opens
  };
  // Links are refused both as a middle part and as the last part. "real/../real" fails with EINVAL
  // even though it names a real folder, and a relative path fails with ENOENT.
  const Case cases[] = {
      {dir / "real/sub", 0},   {dir / "link/sub", ELOOP},      {dir / "link", ELOOP},     {dir / "missing", ENOENT},
      {dir / "file", ENOTDIR}, {dir / "real/../real", EINVAL}, {"relative/path", ENOENT},
  };
  for (const Case& c : cases) {
    const auto folder = open_folder_without_links(c.path);
    if (c.error == 0) {
      ASSERT_TRUE(folder.has_value()) << c.path;
      const auto st = stat_fd(folder->get());
      ASSERT_TRUE(st.has_value());
      // Matching inode numbers show the walk reached the same folder the path names.
      EXPECT_EQ(st->st_ino, stat_path(c.path)->st_ino);
    } else {
      EXPECT_EQ(folder, std::unexpected(c.error)) << c.path;
    }
  }
}

TEST(StatHelpers, FollowLinksOnlyWhenAsked) {
  TempDir dir;
  testing::make_dirs(dir / "real");
  testing::make_symlink("real", dir / "link");
  const UniqueFd folder = open_path(dir.path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_TRUE(S_ISLNK(lstat_path(dir / "link")->st_mode));
  EXPECT_TRUE(S_ISDIR(stat_path(dir / "link")->st_mode));
  // stat_at does not follow links unless follow_link is true.
  EXPECT_TRUE(S_ISLNK(stat_at(folder.get(), "link")->st_mode));
  EXPECT_TRUE(S_ISDIR(stat_at(folder.get(), "link", /*follow_link=*/true)->st_mode));
  EXPECT_TRUE(is_directory(dir / "link"));
  EXPECT_FALSE(lstat_path(dir / "missing").has_value());
  // After lstat_path fails, errno must still hold ENOENT.
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(stat_at(folder.get(), "missing").has_value());
  EXPECT_FALSE(is_directory(dir / "missing"));
}

TEST(ProcessIsGone, OnlyForAProcessThatEnded) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child exits at once, so only the parent runs the checks.
  if (child == 0) ::_exit(0);
  EXPECT_FALSE(process_is_gone(current_process_id()));
  int status = 0;
  // Once the child is reaped its pid names no process, so it must count as gone.
  ASSERT_EQ(::waitpid(child, &status, 0), child);  // reaped: the pid is free now
  EXPECT_TRUE(process_is_gone(child));
  // 0 and -1 do not name one process, and must never count as gone.
  EXPECT_FALSE(process_is_gone(0));
  EXPECT_FALSE(process_is_gone(-1));
}

}  // namespace
}  // namespace quillbay::posix
