/*
 * Tests LinuxProcessRunner against real programs: the exit status and both outputs kept apart,
 * arguments passed verbatim with a PATH lookup, an empty standard input, and large output on both
 * pipes at once. It also covers start failures with the system's error text, death by a signal,
 * and time-outs. no_children_left asks waitpid whether anything run started is still unreaped, and
 * process_ends reads /proc to see that a grandchild in the killed group has stopped.
 */
#include "platform/linux/process_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quillbay::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// True when this process has no child at all, not even an unreaped one.
bool no_children_left() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// True once `pid` no longer runs: it is gone, or dead and waiting for its
// reaper (init may be slow to reap in a container). Waits up to two seconds.
bool process_ends(pid_t pid) {
  const auto deadline = Clock::now() + 2s;
  while (Clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter follows the ') ' that closes the command name: a line such as '123 (sleep)
    // Z 1 ...' gives 'Z'.
    const auto state = line.find(") ");
    if (state != std::string::npos && line[state + 2] == 'Z') return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::vector<std::string> shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(LinuxProcessRunner, ReportsExitStatusAndBothOutputsSeparately) {
  LinuxProcessRunner runner;
  // Distinct text on each stream, one of them without a newline, and exit 3 show that nothing is
  // merged, trimmed or lost.
  const auto result = runner.run(shell("printf 'to out\\n'; printf 'to err' >&2; exit 3"), 10s);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->exited);
  EXPECT_EQ(result->exit_status, 3);
  EXPECT_EQ(result->standard_output, "to out\n");
  EXPECT_EQ(result->standard_error, "to err");
  EXPECT_TRUE(no_children_left());
}

TEST(LinuxProcessRunner, PassesArgumentsVerbatimAndLooksBareNamesUpOnThePath) {
  LinuxProcessRunner runner;
  // A shell would split 'a b', expand $HOME and *, and drop the empty argument; the output shows
  // all four arrived as given.
  const auto result = runner.run({"printf", "[%s]", "a b", "$HOME", "", "*"}, 10s);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->exit_status, 0);
  EXPECT_EQ(result->standard_output, "[a b][$HOME][][*]");
}

TEST(LinuxProcessRunner, GivesTheProgramAnEmptyInput) {
  LinuxProcessRunner runner;
  // cat stops only at end of input, so finishing at once with nothing printed shows that its input
  // is empty rather than inherited.
  const auto result = runner.run({"cat"}, 5s);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->exit_status, 0);
  EXPECT_EQ(result->standard_output, "");
}

// Both pipes fill at the same time: a reader that finishes one stream
// before it looks at the other waits forever (here: until the time-out).
TEST(LinuxProcessRunner, ReadsLargeOutputOnBothPipesAtOnce) {
  // Far more than a pipe buffer holds, so both writers block until the runner drains both pipes.
  constexpr std::size_t kSize = 3'000'000;
  const std::string n = std::to_string(kSize);
  LinuxProcessRunner runner;
  const auto result = runner.run(
      shell("head -c " + n + " /dev/zero | tr '\\0' o & head -c " + n + " /dev/zero | tr '\\0' e >&2 & wait"), 30s);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->exit_status, 0);
  EXPECT_EQ(result->standard_output, std::string(kSize, 'o'));
  EXPECT_EQ(result->standard_error, std::string(kSize, 'e'));
}

TEST(LinuxProcessRunner, ProgramThatCannotStartFailsWithTheSystemsDescription) {
  testing::TempDir dir;
  testing::write_file(dir / "not-executable", "#!/bin/sh\n");
  struct Case {
    std::string program;
    std::string error;
  };
  // A name missing from PATH, a missing path, a file without execute permission and a folder each
  // give the matching error text.
  const Case cases[] = {
      {"quillbay-no-such-program", "No such file or directory"},
      {dir / "missing", "No such file or directory"},
      {dir / "not-executable", "Permission denied"},
      {dir.path(), "Permission denied"},
  };
  LinuxProcessRunner runner;
  for (const Case& c : cases) {
    const auto result = runner.run({c.program, "--version"}, 5s);
    ASSERT_FALSE(result.has_value()) << c.program;
    EXPECT_EQ(result.error(), c.error) << c.program;
  }
  // An empty argv names no program and must fail too, leaving no child.
  EXPECT_FALSE(runner.run({}, 5s).has_value());
  EXPECT_TRUE(no_children_left());
}

TEST(LinuxProcessRunner, ProgramKilledBySignalHasNotExited) {
  LinuxProcessRunner runner;
  // The shell kills itself with SIGKILL after printing, so exited is false while the output
  // written before is kept.
  const auto result = runner.run(shell("printf partial; kill -9 $$"), 10s);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(result->exited);
  EXPECT_EQ(result->standard_output, "partial");
  EXPECT_TRUE(no_children_left());
}

TEST(LinuxProcessRunner, TimeOutKillsTheProgramAndEverythingItStarted) {
  testing::TempDir dir;
  const std::string pid_file = dir / "background.pid";
  LinuxProcessRunner runner;
  const auto started = Clock::now();
  // $1 is the pid file ('sh' fills $0); the shell waits on a background sleep, so only killing the
  // whole group ends both within the time-out.
  const auto result = runner.run({"/bin/sh", "-c", "sleep 30 & echo $! > \"$1\"; wait", "sh", pid_file}, 500ms);
  const auto elapsed = Clock::now() - started;

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the command did not finish within 500 milliseconds");
  EXPECT_LT(elapsed, 3s);
  EXPECT_TRUE(no_children_left());
  const std::string background = testing::read_file(pid_file);
  ASSERT_FALSE(background.empty());
  // The sleep is not a child of this process, so waitpid cannot see it; /proc shows whether the
  // group kill reached it.
  EXPECT_TRUE(process_ends(std::stoi(background))) << "the background sleep survived";
}

// A program may close its outputs and keep running: the wait for its exit is
// bounded by the same time-out.
TEST(LinuxProcessRunner, TimeOutCoversAProgramThatClosedItsOutputs) {
  LinuxProcessRunner runner;
  const auto started = Clock::now();
  const auto result = runner.run(shell("exec >/dev/null 2>&1; sleep 30"), 1000ms);
  EXPECT_LT(Clock::now() - started, 4s);
  ASSERT_FALSE(result.has_value());
  // 1000 ms is reported as '1 second', where 500 ms above stays in milliseconds.
  EXPECT_EQ(result.error(), "the command did not finish within 1 second");
  EXPECT_TRUE(no_children_left());
}

}  // namespace
}  // namespace quillbay::platform
