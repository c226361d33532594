// The data file under abuse: a process killed at any moment of a save, and
// a disk that runs out of space or a write that is cut short. The file must
// always hold one complete version, never anything `load` would set aside.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/store.h"
#include "support/temp_dir.h"

namespace quillbay::store {
namespace {

using testing::make_dirs;
using testing::read_file;
using testing::TempDir;

// A complete record with `records` history entries, all texts marked with
// `tag` so that two values never share a byte pattern by chance.
AppData sample(const std::string& tag, std::size_t records) {
  AppData data;
  data.scan_roots = {"/home/me/" + tag + "/projects", "/srv/" + tag};
  data.last_scan_ms = 1'700'000'000'000 + records;
  for (std::size_t i = 0; i < records; ++i) {
    data.reclaim_history.push_back(
        {tag + std::to_string(i), 1'700'000'000'000 + i,
         "/home/me/" + tag + "/app" + std::to_string(i) + "/node_modules", domain::ScanCategory::NodeModules, 4096 * i,
         i % 3 != 0, i % 3 == 0 ? std::optional<std::string>("Could not move to Trash: " + tag) : std::nullopt,
         i % 3 != 0 ? std::optional<std::string>("/home/me/.local/share/Trash/files/node_modules." + std::to_string(i))
                    : std::nullopt,
         i % 3 == 1 ? std::optional<std::uint64_t>(1'700'000'100'000 + i) : std::nullopt, std::nullopt, std::nullopt,
         std::nullopt});
  }
  data.preferences.theme = tag == "a" ? "dark" : "light";
  return data;
}

// Names in the data file's folder other than the data file and its lock file.
std::vector<std::string> side_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name != kDataFileName && name != lock_file_name(kDataFileName)) names.push_back(name);
  }
  return names;
}

bool has_temporary(const std::string& folder) {
  for (const std::string& name : side_files(folder)) {
    if (name.starts_with(temporary_file_name(kDataFileName))) return true;
  }
  return false;
}

bool has_backup(const std::string& folder) {
  for (const std::string& name : side_files(folder)) {
    if (name.find(".bak.") != std::string::npos) return true;
  }
  return false;
}

TEST(DataFileCrash, AKillAtAnyMomentOfASaveLeavesOneCompleteVersion) {
  TempDir dir;
  const std::string folder = dir / "data";
  const std::string data_file = folder + "/" + kDataFileName;
  const AppData a = sample("a", 400);
  const AppData b = sample("b", 300);
  const std::string text_a = *to_file_text(a);
  const std::string text_b = *to_file_text(b);

  AppData first = a;
  ASSERT_TRUE(save(data_file, first).has_value());

  // Kill times spread over about three saves as a child sees them, start-up
  // included, so that every step of a save (truncating, writing,
  // flushing, renaming) is hit in some rounds.
  std::chrono::microseconds one_save{0};
  for (int i = 0; i < 3; ++i) {
    const auto before = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AppData copy = a;
      ::_exit(save(data_file, copy) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    one_save = std::max(
        one_save, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before));
  }
  std::mt19937 random(20240501);
  std::uniform_int_distribution<long> delay_us(0, 3 * one_save.count());

  int rounds = 0, changed = 0, unchanged = 0, left_temporary = 0;
  bool on_disk_is_a = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (rounds < 2000 && (rounds < 100 || std::chrono::steady_clock::now() < deadline)) {
    ++rounds;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The first save changes the file, whichever version it holds now.
      AppData one = on_disk_is_a ? b : a, other = on_disk_is_a ? a : b;
      for (;;) {
        if (!save(data_file, one) || !save(data_file, other)) ::_exit(2);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: a save failed";

    const std::string on_disk = read_file(data_file);
    ASSERT_TRUE(on_disk == text_a || on_disk == text_b)
        << "round " << rounds << ": the data file holds " << on_disk.size() << " bytes of neither version";
    const AppData loaded = load(data_file);
    ASSERT_TRUE(loaded == a || loaded == b) << "round " << rounds;
    ASSERT_FALSE(has_backup(folder)) << "round " << rounds << ": load set the file aside";
    const bool now_a = on_disk == text_a;
    (now_a == on_disk_is_a ? unchanged : changed) += 1;
    on_disk_is_a = now_a;
    left_temporary += has_temporary(folder);
  }
  ::testing::Test::RecordProperty("rounds", rounds);
  ::testing::Test::RecordProperty("temporary_file_left", left_temporary);
  ::testing::Test::RecordProperty("one_save_us", static_cast<int>(one_save.count()));
  // Some kills must have come before the first rename and some after it.
  EXPECT_GT(changed, 0) << rounds << " rounds";
  EXPECT_GT(unchanged, 0) << rounds << " rounds";
}

// Unmounts on scope exit; `mounted()` is false when mounting is not allowed.
class SmallTmpfs {
 public:
  SmallTmpfs(std::string path, const std::string& options) : path_(std::move(path)) {
    make_dirs(path_);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

// Fills the file system of `folder`: blocks with one growing file, then
// inodes with empty files.
std::vector<std::string> fill_up(const std::string& folder, bool inodes) {
  std::vector<std::string> fillers;
  if (!inodes) {
    const std::string filler = folder + "/filler";
    fillers.push_back(filler);
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
    return fillers;
  }
  for (int i = 0;; ++i) {
    const std::string filler = folder + "/filler" + std::to_string(i);
    std::ofstream out(filler);
    if (!out) break;
    fillers.push_back(filler);
  }
  return fillers;
}

struct FullDiskCase {
  const char* name;
  const char* mount_options;
  bool previous_file;  // a data file saved before the disk filled up
  bool fill_inodes;    // else blocks
  const char* message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class DataFileFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(DataFileFullDisk, TheSaveFailsWithItsMessageAndThePreviousFileSurvives) {
  const FullDiskCase& c = GetParam();
  TempDir dir;
  SmallTmpfs disk(dir / "disk", c.mount_options);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
  const std::string folder = dir / "disk/io.quillbay.Quillbay";
  const std::string data_file = folder + "/" + kDataFileName;

  const AppData previous = sample("a", 2);
  std::string previous_bytes;
  if (c.previous_file) {
    AppData first = previous;
    ASSERT_TRUE(save(data_file, first).has_value());
    previous_bytes = read_file(data_file);
  }
  const std::vector<std::string> fillers = fill_up(dir / "disk", c.fill_inodes);
  ASSERT_FALSE(fillers.empty());

  AppData next = sample("b", 40);  // several pages of text
  const auto saved = save(data_file, next);
  ASSERT_FALSE(saved.has_value()) << "the save fitted on a full disk";
  EXPECT_EQ(saved.error(), c.message);
  if (c.previous_file) {
    EXPECT_EQ(read_file(data_file), previous_bytes);
    EXPECT_EQ(load(data_file), previous);
    EXPECT_FALSE(has_backup(folder));
  } else {
    EXPECT_FALSE(testing::exists(data_file));
    EXPECT_EQ(load(data_file), AppData{});
  }

  // Once there is room again, the next save goes through and leaves no
  // temporary file behind.
  for (const std::string& filler : fillers) std::filesystem::remove(filler);
  ASSERT_TRUE(save(data_file, next).has_value());
  EXPECT_EQ(load(data_file), next);
  EXPECT_EQ(side_files(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, DataFileFullDisk,
                         ::testing::Values(FullDiskCase{"NoBlocksForTheNewText", "size=64k", true, false,
                                                        "could not write data file: No space left on device"},
                                           FullDiskCase{"NoInodeForTheTemporaryFile", "size=1m,nr_inodes=16", true,
                                                        true, "could not write data file: No space left on device"},
                                           FullDiskCase{"NoInodeForTheDataFolder", "size=1m,nr_inodes=16", false, true,
                                                        "could not create data directory: No space left on device"}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// A write cut short midway (here by a file size limit, which needs no
// special file system) leaves the old data file untouched, and its partial
// temporary file is removed.
TEST(DataFileShortWrite, APartialTemporaryFileNeverReplacesTheDataFile) {
  TempDir dir;
  const std::string folder = dir / "data";
  const std::string data_file = folder + "/" + kDataFileName;
  AppData previous = sample("a", 2);
  ASSERT_TRUE(save(data_file, previous).has_value());
  const std::string previous_bytes = read_file(data_file);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
    const rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    AppData next = sample("b", 200);
    const auto saved = save(data_file, next);
    const std::string answer = saved ? "saved" : saved.error();
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));

  EXPECT_EQ(answer, "could not write data file: File too large");
  EXPECT_FALSE(has_temporary(folder));
  EXPECT_EQ(read_file(data_file), previous_bytes);
  EXPECT_EQ(load(data_file), previous);
  EXPECT_FALSE(has_backup(folder));
}

}  // namespace
}  // namespace quillbay::store
