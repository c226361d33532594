// The Docker report with real processes: stand-in `docker` scripts from
// tests/fixtures/docker put first on the search path, and the machine's own
// client.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/linux/process_runner.h"
#include "scanners/docker.h"
#include "support/temp_dir.h"

namespace quillbay::scanners::docker {

inline void PrintTo(const DockerUsage& usage, std::ostream* out) { *out << to_json(usage).dump(); }

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string fixture(std::string_view name) {
  // Not found through __FILE__: a compiler cache may make that relative.
  const auto root = std::filesystem::path(QUILLBAY_SOURCE_DIR) / "tests/fixtures/docker";
  return std::filesystem::weakly_canonical(root / name).string();
}

// Puts a folder first on this process's search path, which the runner's
// children inherit, until the end of the scope.
class PathPrefix {
 public:
  explicit PathPrefix(const std::string& folder) {
    const char* path = std::getenv("PATH");
    saved_ = path != nullptr ? path : "";
    ::setenv("PATH", (folder + ":" + saved_).c_str(), 1);
  }
  ~PathPrefix() { ::setenv("PATH", saved_.c_str(), 1); }
  PathPrefix(const PathPrefix&) = delete;
  PathPrefix& operator=(const PathPrefix&) = delete;

 private:
  std::string saved_;
};

// Runs only programs found on the search path, as if none of the usual
// install places held a docker (this machine may have one there).
class SearchPathOnlyRunner final : public platform::ProcessRunner {
 public:
  std::expected<platform::ProcessResult, std::string> run(const std::vector<std::string>& argv,
                                                          std::chrono::milliseconds timeout) override {
    if (argv.front().find('/') != std::string::npos) {
      return std::unexpected("No such file or directory");
    }
    return real_.run(argv, timeout);
  }

 private:
  platform::LinuxProcessRunner real_;
};

TEST(DockerProcess, ReadsTheRowsOfARunningDocker) {
  PathPrefix path(fixture("daemon-running"));
  platform::LinuxProcessRunner runner;
  const DockerUsage expected{true,
                             true,
                             {{"Images", 6, 2, 2'631'000'000, 2'498'000'000},
                              {"Containers", 3, 1, 12'290, 0},
                              {"Volumes", 2, 0, 117'400'000, 117'400'000},
                              {"Build cache", 41, 0, 1'070'000'000, 1'070'000'000}},
                             std::nullopt};
  EXPECT_EQ(docker_usage(runner), expected);
}

TEST(DockerProcess, DaemonThatIsDownIsToldByRunningAlone) {
  PathPrefix path(fixture("daemon-down"));
  platform::LinuxProcessRunner runner;
  EXPECT_EQ(docker_usage(runner), (DockerUsage{true, false, {}, std::nullopt}));
}

TEST(DockerProcess, ProbeThatHangsIsGivenUpAfterItsTimeOut) {
  PathPrefix path(fixture("hanging-probe"));
  SearchPathOnlyRunner runner;
  const auto started = Clock::now();
  EXPECT_EQ(docker_usage(runner, {.probe = 300ms, .query = 60s}), DockerUsage{});
  EXPECT_LT(Clock::now() - started, 3s);
}

TEST(DockerProcess, QueryThatHangsEndsWithItsTimeOut) {
  PathPrefix path(fixture("hanging-query"));
  platform::LinuxProcessRunner runner;
  const auto started = Clock::now();
  EXPECT_EQ(
      docker_usage(runner, {.probe = 5s, .query = 300ms}),
      (DockerUsage{true, false, {}, "Could not query Docker: the command did not finish within 300 milliseconds"}));
  EXPECT_LT(Clock::now() - started, 3s);
}

// The real client with no daemon behind it reports the daemon down, which
// is no error.
TEST(DockerProcess, RealClientWithoutDaemonIsInstalledButNotRunning) {
  std::string folder;
  for (const char* candidate : {"/usr/bin", "/usr/local/bin"}) {
    if (folder.empty() && testing::exists(std::string(candidate) + "/docker")) folder = candidate;
  }
  if (folder.empty()) GTEST_SKIP() << "no docker client in /usr/bin or /usr/local/bin";
  if (testing::exists("/var/run/docker.sock") || std::getenv("DOCKER_HOST") != nullptr) {
    GTEST_SKIP() << "a Docker daemon may be reachable here";
  }
  PathPrefix path(folder);
  platform::LinuxProcessRunner runner;
  EXPECT_EQ(docker_usage(runner), (DockerUsage{true, false, {}, std::nullopt}));
}

}  // namespace
}  // namespace quillbay::scanners::docker
