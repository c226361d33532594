#include "walk/walk.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quillbay::walk {
namespace {

using testing::TempDir;

std::atomic<bool> never{false};

TEST(DirSize, CountsAllocatedBlocksNotApparentSize) {
  TempDir dir;
  testing::write_file(dir / "t/one-byte", "x");
  testing::write_file_of_size(dir / "t/sub/deeper/big", 100000);
  const auto expected = testing::allocated_bytes(dir / "t/one-byte") +
                        testing::allocated_bytes(dir / "t/sub/deeper/big");
  ASSERT_GT(testing::allocated_bytes(dir / "t/one-byte"), 1u);
  EXPECT_EQ(dir_size(dir / "t", never), (DirSize{expected, 0, false}));
  EXPECT_EQ(exclusive_dir_bytes(dir / "t", never), expected);
}

TEST(DirSize, EmptyFolderIsZeroAndSparseFileCountsOnlyItsBlocks) {
  TempDir dir;
  testing::make_dirs(dir / "empty/a/b");
  EXPECT_EQ(dir_size(dir / "empty", never), (DirSize{0, 0, false}));

  testing::make_dirs(dir / "sparse");
  testing::write_file(dir / "sparse/hole", "");
  ASSERT_EQ(::truncate((dir / "sparse/hole").c_str(), 1 << 30), 0);
  EXPECT_EQ(dir_size(dir / "sparse", never).bytes, testing::allocated_bytes(dir / "sparse/hole"));
  EXPECT_LT(dir_size(dir / "sparse", never).bytes, 1u << 20);
}

TEST(DirSize, SymbolicLinksCountTheirTargetTextAndAreNeverFollowed) {
  TempDir dir;
  testing::write_file_of_size(dir / "large/blob", 1 << 20);
  const std::string target = dir / "large";
  testing::make_symlink(target, dir / "t/to-dir");
  testing::make_symlink("dangling-target", dir / "t/dangling");
  const DirSize size = dir_size(dir / "t", never);
  EXPECT_EQ(size, (DirSize{target.size() + std::string("dangling-target").size(), 0, false}));
  EXPECT_EQ(exclusive_dir_bytes(dir / "t", never), size.bytes);
  // The starting folder itself is never followed either.
  EXPECT_EQ(dir_size(dir / "t/to-dir", never), (DirSize{0, 1, false}));
}

TEST(DirSize, HardLinksCountOnceInsideAndNotAtAllWhenExclusive) {
  TempDir dir;
  testing::write_file_of_size(dir / "t/a/file", 50000);
  testing::make_hard_link(dir / "t/a/file", dir / "t/b/same-file");
  testing::write_file_of_size(dir / "outside/shared", 30000);
  testing::make_hard_link(dir / "outside/shared", dir / "t/half-outside");
  testing::write_file_of_size(dir / "t/plain", 20000);
  const auto file = testing::allocated_bytes(dir / "t/a/file");
  const auto shared = testing::allocated_bytes(dir / "outside/shared");
  const auto plain = testing::allocated_bytes(dir / "t/plain");

  EXPECT_EQ(dir_size(dir / "t", never).bytes, file + shared + plain);
  EXPECT_EQ(exclusive_dir_bytes(dir / "t", never), plain);
  // The set lives for one call: the same file in two measured trees counts in each.
  EXPECT_EQ(dir_size(dir / "t/b", never).bytes, file);
  EXPECT_EQ(dir_size(dir / "t/a", never).bytes, file);
}

TEST(DirSize, CountsPipesAndSocketsByTheirBlocks) {
  TempDir dir;
  testing::make_dirs(dir / "t");
  ASSERT_EQ(::mkfifo((dir / "t/fifo").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "t/sock";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(sock);
  EXPECT_EQ(dir_size(dir / "t", never), (DirSize{0, 0, false}));
}

TEST(DirSize, UnreadableSubfolderIsCountedAndSiblingsAreStillWalked) {
  TempDir dir;
  testing::write_file_of_size(dir / "t/readable/file", 10000);
  testing::write_file_of_size(dir / "t/locked/hidden", 10000);
  testing::make_dirs(dir / "t/locked/inner");
  ::chmod((dir / "t/locked").c_str(), 0);
  const auto readable = testing::allocated_bytes(dir / "t/readable/file");

  const std::string answer = testing::run_unprivileged([&] {
    const DirSize size = dir_size(dir / "t", never);
    const DirSize start = dir_size(dir / "t/locked", never);
    std::ostringstream out;
    out << size.bytes << ' ' << size.unreadable << ' ' << start.bytes << ' ' << start.unreadable << ' '
        << exclusive_dir_bytes(dir / "t", never) << ' ' << exclusive_dir_bytes(dir / "t/locked", never);
    return out.str();
  });
  std::ostringstream expected;
  expected << readable << " 1 0 1 " << readable << " 0";
  EXPECT_EQ(answer, expected.str());
}

TEST(DirSize, ARaisedFlagStopsBeforeListingAnything) {
  TempDir dir;
  testing::write_file_of_size(dir / "t/file", 10000);
  std::atomic<bool> raised{true};
  EXPECT_EQ(dir_size(dir / "t", raised), (DirSize{0, 0, true}));
  EXPECT_EQ(exclusive_dir_bytes(dir / "t", raised), 0u);
  EXPECT_EQ(dir_size(dir / "missing", never), (DirSize{0, 1, false}));
}

}  // namespace
}  // namespace quillbay::walk
