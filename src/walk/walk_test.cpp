#include "walk/walk.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "posix/unique_fd.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quillbay::walk {
namespace {

using testing::TempDir;

std::atomic<bool> never{false};

// The counts of a measure, without the time it saw.
DirSize counts(DirSize size) {
  size.newest_mtime_ms = 0;
  return size;
}

TEST(DirSize, CountsAllocatedBlocksNotApparentSize) {
  TempDir dir;
  testing::write_file(dir / "t/one-byte", "x");
  testing::write_file_of_size(dir / "t/sub/deeper/big", 100000);
  const auto expected =
      testing::allocated_bytes(dir / "t/one-byte") + testing::allocated_bytes(dir / "t/sub/deeper/big");
  ASSERT_GT(testing::allocated_bytes(dir / "t/one-byte"), 1u);
  EXPECT_EQ(counts(dir_size(dir / "t", never)), (DirSize{expected, 0, false}));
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
  EXPECT_EQ(counts(size), (DirSize{target.size() + std::string("dangling-target").size(), 0, false}));
  EXPECT_EQ(exclusive_dir_bytes(dir / "t", never), size.bytes);
  // The starting folder itself is never followed either.
  EXPECT_EQ(dir_size(dir / "t/to-dir", never), (DirSize{0, 1, false}));
}

TEST(DirSize, HardLinksCountOnceInsideAndFreeOnlyWithNoLinkOutside) {
  TempDir dir;
  testing::write_file_of_size(dir / "t/a/file", 50000);
  testing::make_hard_link(dir / "t/a/file", dir / "t/b/same-file");
  testing::make_hard_link(dir / "t/a/file", dir / "t/b/c/third");
  testing::write_file_of_size(dir / "outside/shared", 30000);
  testing::make_hard_link(dir / "outside/shared", dir / "t/half-outside");
  testing::make_hard_link(dir / "outside/shared", dir / "t/a/half-outside-again");
  testing::write_file_of_size(dir / "t/plain", 20000);
  const auto file = testing::allocated_bytes(dir / "t/a/file");
  const auto shared = testing::allocated_bytes(dir / "outside/shared");
  const auto plain = testing::allocated_bytes(dir / "t/plain");

  EXPECT_EQ(dir_size(dir / "t", never).bytes, file + shared + plain);
  // All three links of `file` go with the tree; one of `shared` stays.
  EXPECT_EQ(exclusive_dir_bytes(dir / "t", never), file + plain);
  EXPECT_EQ(exclusive_dir_size(dir / "t", never).bytes, file + plain);
  // Measured from below, `file` keeps a link outside.
  EXPECT_EQ(exclusive_dir_bytes(dir / "t/b", never), 0u);
  // The set lives for one call: the same file in two measured trees counts in each.
  EXPECT_EQ(dir_size(dir / "t/b", never).bytes, file);
  EXPECT_EQ(dir_size(dir / "t/a", never).bytes, file + shared);
}

// The folders themselves are never looked at, so an old file in a folder
// touched today reports the file's time; links count by their own time.
TEST(DirSize, ReportsTheNewestTimeOfTheEntriesInside) {
  TempDir dir;
  testing::write_file(dir / "t/old", "x");
  testing::write_file(dir / "t/deep/er/newest", "x");
  testing::make_symlink("nowhere", dir / "t/link");
  testing::make_dirs(dir / "t/empty");
  testing::set_mtime(dir / "t/old", 1600000000, 0);
  testing::set_mtime(dir / "t/deep/er/newest", 1700000000, 250000000);
  testing::set_mtime(dir / "t/link", 1650000000, 0);
  testing::set_mtime(dir / "t/empty", 1800000000, 0);
  testing::set_mtime(dir / "t", 1800000000, 0);

  for (const unsigned workers : {1u, 8u}) {
    EXPECT_EQ(dir_size(dir / "t", never, workers).newest_mtime_ms, 1700000000250u) << workers << " workers";
  }
  EXPECT_EQ(exclusive_dir_size(dir / "t", never).newest_mtime_ms, 1700000000250u);
  EXPECT_EQ(dir_size(dir / "t/empty", never).newest_mtime_ms, 0u);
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
  EXPECT_EQ(counts(dir_size(dir / "t", never)), (DirSize{0, 0, false}));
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
  testing::make_dirs(dir / "t/sub/deeper");
  std::atomic<bool> raised{true};
  EXPECT_EQ(dir_size(dir / "t", raised), (DirSize{0, 0, true}));
  EXPECT_EQ(exclusive_dir_bytes(dir / "t", raised), 0u);
  for (const unsigned workers : {1u, 2u, 8u}) {
    EXPECT_EQ(dir_size(dir / "t", raised, workers), (DirSize{0, 0, true})) << workers << " workers";
    EXPECT_EQ(exclusive_dir_bytes(dir / "t", raised, workers), 0u) << workers << " workers";
  }
  EXPECT_EQ(dir_size(dir / "missing", never), (DirSize{0, 1, false}));
}

// The walk with several workers: the same totals as with one, for every
// worker count.

constexpr unsigned kWorkerCounts[] = {1, 2, 3, 8, 64};

// Expected figures of a fixture, computed from the list of what was created
// rather than by walking it.
struct Expected {
  std::uint64_t bytes = 0;      // dir_size
  std::uint64_t exclusive = 0;  // exclusive_dir_bytes
};

Expected expected_for(const std::vector<std::string>& files, const std::vector<std::string>& links) {
  Expected expected;
  // Per file: its links in `files`, its link count and its blocks.
  std::map<std::pair<dev_t, ino_t>, std::tuple<nlink_t, nlink_t, std::uint64_t>> seen;
  for (const std::string& file : files) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) throw std::runtime_error("lstat failed: " + file);
    auto& [met, total, blocks] = seen[{st.st_dev, st.st_ino}];
    ++met;
    total = st.st_nlink;
    blocks = static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  for (const auto& [key, file] : seen) {
    const auto& [met, total, blocks] = file;
    expected.bytes += blocks;
    if (met == total) expected.exclusive += blocks;
  }
  for (const std::string& link : links) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0) throw std::runtime_error("lstat failed: " + link);
    expected.bytes += static_cast<std::uint64_t>(st.st_size);
    expected.exclusive += static_cast<std::uint64_t>(st.st_size);
  }
  return expected;
}

// Twenty-four package folders with nested subfolders, hard links between
// far-apart folders (so that different workers meet them), a file linked
// three times, one linked from outside, links to a folder and to nothing,
// empty folders and a pipe.
TEST(ParallelWalk, EveryWorkerCountGivesTheSameTotals) {
  TempDir dir;
  const std::string t = dir / "t";
  std::vector<std::string> files;
  std::vector<std::string> links;
  const auto file = [&](const std::string& path, std::size_t size) {
    testing::write_file_of_size(path, size);
    files.push_back(path);
  };
  const auto hard_link = [&](const std::string& existing, const std::string& path) {
    testing::make_hard_link(existing, path);
    files.push_back(path);
  };
  const auto pkg = [&](int i) { return t + "/pkg-" + std::to_string(i); };
  for (int i = 0; i < 24; ++i) {
    file(pkg(i) + "/package.json", static_cast<std::size_t>(300 + i));
    file(pkg(i) + "/lib/a/b/index.js", static_cast<std::size_t>(5000 * (i + 1)));
    file(pkg(i) + "/lib/c.js", 100);
  }
  for (int i = 0; i < 12; ++i) hard_link(pkg(i) + "/lib/a/b/index.js", pkg(23 - i) + "/lib/linked");
  hard_link(pkg(5) + "/lib/c.js", pkg(10) + "/x");
  hard_link(pkg(5) + "/lib/c.js", pkg(20) + "/lib/a/x");
  testing::write_file_of_size(dir / "outside/big", 70000);
  hard_link(dir / "outside/big", pkg(7) + "/lib/half");
  testing::make_symlink(dir / "outside", pkg(3) + "/lib/to-outside");
  testing::make_symlink("../pkg-1/lib/c.js", t + "/.bin/tool");
  testing::make_symlink("nowhere", pkg(4) + "/dangling");
  links = {pkg(3) + "/lib/to-outside", t + "/.bin/tool", pkg(4) + "/dangling"};
  testing::make_dirs(pkg(9) + "/empty/a/b");
  ASSERT_EQ(::mkfifo((pkg(2) + "/pipe").c_str(), 0644), 0);

  const Expected expected = expected_for(files, links);
  ASSERT_GT(expected.bytes, expected.exclusive);
  for (const unsigned workers : kWorkerCounts) {
    // Repeated, since which worker meets a hard link first varies.
    for (int round = 0; round < 5; ++round) {
      ASSERT_EQ(counts(dir_size(t, never, workers)), (DirSize{expected.bytes, 0, false})) << workers << " workers";
      ASSERT_EQ(exclusive_dir_bytes(t, never, workers), expected.exclusive) << workers << " workers";
    }
  }
}

// Unreadable folders at several depths and a folder that can be listed but
// not entered: each of its entries but the link counts once.
TEST(ParallelWalk, UnreadableCountsDoNotDependOnWorkers) {
  TempDir dir;
  const std::string t = dir / "t";
  testing::write_file_of_size(t + "/open/file", 9000);
  testing::write_file_of_size(t + "/open/deeper/more", 3000);
  testing::write_file_of_size(t + "/locked/hidden", 10000);
  testing::write_file_of_size(t + "/a/b/c/locked/hidden", 10000);
  testing::write_file_of_size(t + "/list-only/f1", 100);
  testing::write_file_of_size(t + "/list-only/f2", 100);
  testing::make_dirs(t + "/list-only/sub");
  testing::make_symlink("somewhere", t + "/list-only/link");
  for (const char* folder : {"/locked", "/a/b/c/locked"}) ::chmod((t + folder).c_str(), 0);
  ::chmod((t + "/list-only").c_str(), 0444);
  const auto readable = testing::allocated_bytes(t + "/open/file") + testing::allocated_bytes(t + "/open/deeper/more");

  const std::string answer = testing::run_unprivileged([&] {
    std::ostringstream out;
    for (const unsigned workers : kWorkerCounts) {
      const DirSize size = dir_size(t, never, workers);
      out << size.bytes << ' ' << size.unreadable << ' ' << size.cancelled << ' '
          << exclusive_dir_bytes(t, never, workers) << ';';
    }
    return out.str();
  });
  std::ostringstream expected;
  for (std::size_t i = 0; i < std::size(kWorkerCounts); ++i) expected << readable << " 5 0 " << readable << ';';
  EXPECT_EQ(answer, expected.str());
}

using Fd = quillbay::posix::UniqueFd;

// A comb far deeper than PATH_MAX allows to name: each level holds
// "leaf-a/data", the next level "spine-level" and an empty "leaf-b", made in
// that order, so that whether the file system lists entries in the order
// they were made or the reverse, the next level is never the last listed
// and a walk with one worker leaves a leaf waiting at every level on its way
// down. Built and removed one level
// at a time through descriptors, since no full path to the bottom can be
// used. It lives on /dev/shm when there is one: removing thousands of
// folders from a disk that discards freed blocks takes many seconds.
class DeepComb {
 public:
  static constexpr const char* kLevel = "spine-level";

  DeepComb(const std::string& fallback_parent, int levels) {
    struct stat st {};
    std::string pattern =
        (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? std::string("/dev/shm") : fallback_parent) +
        "/quillbay-comb-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    ::chmod(pattern.c_str(), 0755);
    top_ = pattern;
    Fd current(::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels; ++i) {
      if (::mkdirat(current.get(), "leaf-a", 0755) != 0) throw std::runtime_error("mkdirat failed");
      const Fd data(::openat(current.get(), "leaf-a/data", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      const std::string contents(static_cast<std::size_t>(100 + i), 'x');
      if (::write(data.get(), contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
        throw std::runtime_error("write failed");
      }
      ::fstat(data.get(), &st);
      bytes_ += static_cast<std::uint64_t>(st.st_blocks) * 512;
      if (i + 1 == levels) break;
      if (::mkdirat(current.get(), kLevel, 0755) != 0 || ::mkdirat(current.get(), "leaf-b", 0755) != 0) {
        throw std::runtime_error("mkdirat failed");
      }
      current.reset(::openat(current.get(), kLevel, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }

  ~DeepComb() {
    {
      const Fd top(::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      for (;;) {
        ::unlinkat(top.get(), "leaf-a/data", 0);
        ::unlinkat(top.get(), "leaf-a", AT_REMOVEDIR);
        ::unlinkat(top.get(), "leaf-b", AT_REMOVEDIR);
        if (::renameat(top.get(), kLevel, top.get(), "old") != 0) break;
        const Fd old(::openat(top.get(), "old", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const char* name : {"leaf-a", "leaf-b", kLevel}) ::renameat(old.get(), name, top.get(), name);
        ::unlinkat(top.get(), "old", AT_REMOVEDIR);
      }
    }
    ::rmdir(top_.c_str());
  }

  const std::string& path() const { return top_; }
  // What dir_size gives: the data files' blocks.
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::string top_;
  std::uint64_t bytes_ = 0;
};

// A walk's figures as "<bytes> <unreadable> <exclusive bytes>;", the form
// in which a child process hands them back.
std::string walk_figures(const DirSize& size, std::uint64_t exclusive_bytes) {
  return std::to_string(size.bytes) + ' ' + std::to_string(size.unreadable) + ' ' + std::to_string(exclusive_bytes) +
         ';';
}

// The figures of `walks` walks that each count the whole comb.
std::string whole_comb_figures(const DeepComb& comb, int walks) {
  std::string figures;
  for (int i = 0; i < walks; ++i) figures += walk_figures(DirSize{comb.bytes(), 0, false}, comb.bytes());
  return figures;
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// With one worker every level leaves a leaf waiting while the walk goes
// down, so a walk holding a handle for each folder with waiting subfolders
// would need two thousand; the limit of 256 leaves room for the walk's own
// bounded set only.
TEST(ParallelWalk, TreeDeeperThanPathMaxIsWalkedWithFewHandles) {
  TempDir dir;
  constexpr int kLevels = 2000;
  const DeepComb comb(dir.path(), kLevels);
  const std::string& deep = comb.path();
  ASSERT_GT(kLevels * (std::string_view(DeepComb::kLevel).size() + 1), 4096u);

  const std::size_t descriptors = open_descriptors();
  EXPECT_EQ(counts(dir_size(deep, never)), (DirSize{comb.bytes(), 0, false}));
  EXPECT_EQ(open_descriptors(), descriptors);

  const std::string answer = testing::run_unprivileged([&] {
    const rlimit limit{256, 256};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
    std::string figures;
    for (const unsigned workers : {1u, 4u}) {
      figures += walk_figures(dir_size(deep, never, workers), exclusive_dir_bytes(deep, never, workers));
    }
    return figures;
  });
  EXPECT_EQ(answer, whole_comb_figures(comb, 2));
}

// A low open-file limit makes the walk slower, never its sizes smaller.
TEST(ParallelWalk, ALowOpenFileLimitCostsSpeedNotCorrectness) {
  TempDir dir;
  const DeepComb comb(dir.path(), 300);
  const std::string answer = testing::run_unprivileged([&] {
    std::string figures;
    for (const rlim_t files : {rlim_t{64}, rlim_t{32}}) {
      const rlimit limit{files, files};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
      figures += walk_figures(dir_size(comb.path(), never), exclusive_dir_bytes(comb.path(), never));
    }
    return figures;
  });
  EXPECT_EQ(answer, whole_comb_figures(comb, 2));
}

// The flag raised while the walk runs: it stops early and keeps what it
// counted. The flag goes up when the starting folder is opened; the walk
// lists that folder to the end (its file counts), then stops before the
// next folder, long before the thousands of files below it.
TEST(ParallelWalk, AFlagRaisedDuringTheWalkKeepsTheCountsSoFar) {
  TempDir dir;
  const std::string t = dir / "t";
  testing::write_file_of_size(t + "/top", 5000);
  for (int folder = 0; folder < 48; ++folder) {
    for (int file = 0; file < 150; ++file) {
      testing::write_file(t + "/sub-" + std::to_string(folder) + "/f" + std::to_string(file), "x");
    }
  }
  const auto top = testing::allocated_bytes(t + "/top");
  const auto total = dir_size(t, never, 1).bytes;

  for (const unsigned workers : {1u, 2u, 8u}) {
    const Fd watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_GE(::inotify_add_watch(watch.get(), t.c_str(), IN_OPEN), 0);
    std::atomic<bool> cancel{false};
    std::thread raiser([&] {
      pollfd ready{watch.get(), POLLIN, 0};
      ::poll(&ready, 1, 10000);
      cancel.store(true);
    });
    const DirSize size = dir_size(t, cancel, workers);
    raiser.join();
    EXPECT_TRUE(size.cancelled) << workers << " workers";
    EXPECT_GE(size.bytes, top) << workers << " workers";
    EXPECT_LT(size.bytes, total) << workers << " workers";
    EXPECT_EQ(size.unreadable, 0u) << workers << " workers";
  }
}

}  // namespace
}  // namespace quillbay::walk
