// quillbay-cli killed with SIGKILL at any moment of a clean, then started
// again: every folder it was asked to move is where it was or in the Trash
// with a history record that can put it back. None is left unaccounted.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/freedesktop_trash.h"
#include "posix/file_system.h"
#include "store/store.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quillbay {
namespace {

using testing::TempDir;

// One node_modules folder per project, and each must be accounted for in every round.
constexpr int kProjects = 24;

// Starts quillbay-cli with `words` and exactly `env`, its outputs dropped.
pid_t start_cli(const std::vector<std::string>& words, const std::vector<std::string>& env) {
  std::vector<std::string> argv{QUILLBAY_CLI_BINARY};
  argv.insert(argv.end(), words.begin(), words.end());
  std::vector<char*> args;
  // posix_spawn takes nullptr-terminated char* arrays; these pointers point into argv, which must
  // outlive the call.
  for (std::string& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  // env is const, so it is copied to get mutable data() pointers.
  std::vector<std::string> env_copy = env;
  std::vector<char*> envp;
  for (std::string& entry : env_copy) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard streams are tied to /dev/null, so none of its output reaches the test
  // log.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn does no path search, so args[0] must be a full path; envp fully replaces this
  // process's environment.
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << QUILLBAY_CLI_BINARY;
  return spawned == 0 ? pid : -1;
}

// Waits for the child; its exit status, or -1 when a signal ended it.
int wait_for(pid_t pid) {
  int status = 0;
  // -2 when waitpid itself fails, which keeps it apart from -1, a signal death such as the SIGKILL
  // below.
  if (::waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CleanKilled : public ::testing::Test {
 protected:
  std::vector<std::string> environment() const {
    // HOME and XDG_DATA_HOME point into the temporary folder, so the CLI's data file and Trash are
    // the fixture's own.
    return {"HOME=" + home_,  "XDG_DATA_HOME=" + data_home_, "TMPDIR=" + dir_.path(), "PATH=/usr/bin:/bin",
            "LC_ALL=C.UTF-8", "GSETTINGS_BACKEND=memory"};
  }

  // Fresh projects, an empty Trash and a data file naming only the root.
  void reset() {
    // Wipes the previous round's projects, data file and everything it moved, so each round starts
    // from the same state.
    std::filesystem::remove_all(projects_);
    std::filesystem::remove_all(data_home_);
    for (int i = 0; i < kProjects; ++i) {
      const std::string folder =
          testing::make_js_project(projects_ + "/p" + std::to_string(i), 4096, "package-lock.json");
      testing::write_file(folder + "/pkg/index.js", "module.exports = 1;\n");
    }
    store::AppData data;
    data.scan_roots = {projects_};
    ASSERT_TRUE(store::save(data_file_, data).has_value());
  }

  // Runs a whole clean; how long it took.
  std::chrono::microseconds time_one_clean() {
    reset();
    const auto start = std::chrono::steady_clock::now();
    // A full, unkilled clean must exit 0; its duration sets the upper bound of the kill delays.
    EXPECT_EQ(wait_for(start_cli({"clean", "--safe", "--yes"}, environment())), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  }

  TempDir dir_;
  // Members are initialised in declaration order, so dir_ must stay above the paths derived from
  // it.
  const std::string home_ = dir_ / "home";
  const std::string projects_ = home_ + "/projects";
  const std::string data_home_ = dir_ / "data";
  const std::string data_file_ = data_home_ + "/io.quillbay.Quillbay/quillbay.json";
};

TEST_F(CleanKilled, EveryFolderIsInPlaceOrInTheTrashWithARecord) {
  testing::make_dirs(home_);
  const auto one_clean = time_one_clean();
  int rounds = 100;
  // QUILLBAY_KILL_ROUNDS overrides the count; atoi gives 0 for text that is not a number, which
  // runs no rounds.
  if (const char* asked = std::getenv("QUILLBAY_KILL_ROUNDS")) rounds = std::atoi(asked);
  // A fixed seed makes the sequence of kill delays repeat from run to run.
  std::mt19937 random(20261217);
  // Kill times spread over the whole clean, start-up and scan included.
  std::uniform_int_distribution<long> delay_us(0, one_clean.count());
  platform::FreedesktopTrash trash(home_, data_home_);

  int in_place = 0, recorded = 0, unaccounted = 0, rounds_split = 0;
  for (int round = 0; round < rounds; ++round) {
    reset();
    std::vector<std::string> folders;
    std::vector<domain::DirIdentity> identities;
    for (int i = 0; i < kProjects; ++i) {
      folders.push_back(projects_ + "/p" + std::to_string(i) + "/node_modules");
      // Identities are taken before the clean, so that a folder later recreated at the same path
      // is not mistaken for the original.
      identities.push_back(*posix::dir_identity(folders.back()));
    }
    const pid_t clean = start_cli({"clean", "--safe", "--yes"}, environment());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(clean, SIGKILL);
    // Reaps the child; the status is ignored because the clean may have ended before the kill
    // arrived.
    wait_for(clean);
    // Any later start settles what the killed one left.
    ASSERT_EQ(wait_for(start_cli({"history"}, environment())), 0);

    const store::AppData data = store::load(data_file_);
    EXPECT_TRUE(data.reclaim_intents.empty()) << "round " << round;
    int here = 0, there = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      const auto found = posix::dir_identity(folders[i]);
      // Only a folder still present with its original identity counts as in place.
      const bool stayed = found && domain::is_same_folder(identities[i], *found);
      bool held = false;
      for (const domain::ReclaimRecord& record : data.reclaim_history) {
        // A record counts only when it succeeded, was never restored, and the Trash still holds
        // that very folder.
        held = held || (record.path == folders[i] && record.success && record.trash_path && !record.restored_at_ms &&
                        trash.holds(*record.trash_path, folders[i], identities[i]));
      }
      // Exactly one of stayed and held must hold: both means in place yet recorded, neither means
      // lost.
      if (stayed != held) {
        stayed ? ++here : ++there;
      } else {
        ++unaccounted;
        ADD_FAILURE() << "round " << round << ": " << folders[i] << (stayed ? " in place and recorded" : " lost");
      }
    }
    in_place += here;
    recorded += there;
    // A round with some folders moved and some not shows that the kill landed in the middle of a
    // clean.
    if (here > 0 && there > 0) ++rounds_split;
  }
  std::printf(
      "%d rounds of %d folders, killed after 0 to %lld us: %d in place, %d in the Trash with a record, "
      "%d rounds killed mid-clean, %d unaccounted\n",
      rounds, kProjects, static_cast<long long>(one_clean.count()), in_place, recorded, rounds_split, unaccounted);
  EXPECT_EQ(unaccounted, 0);
  // Both outcomes and some split rounds must occur; otherwise the delays never hit a clean in
  // progress.
  EXPECT_GT(in_place, 0);
  EXPECT_GT(recorded, 0);
  EXPECT_GT(rounds_split, 0);
}

}  // namespace
}  // namespace quillbay
