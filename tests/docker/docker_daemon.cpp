/*
 * Runs the tests of this binary against a private Docker daemon. Before any test, a global gtest
 * environment starts the daemon with the QUILLBAY_PRIVATE_DAEMON script, keeps its DOCKER_HOST and
 * exports it, then populates the fixture objects. It stops the daemon after the last test.
 * docker() relies on that order: its client inherits the daemon's settings from this process's
 * environment.
 */
#include "docker/docker_daemon.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>

#include "platform/linux/process_runner.h"

namespace quillbay::testing {
namespace {

using namespace std::chrono_literals;

// A function-local static, so it is built on first use; it stays empty until SetUp fills it.
std::string& host_slot() {
  static std::string host;
  return host;
}

// Throws only when the process cannot be started at all; a non-zero exit is returned for the
// caller to judge.
platform::ProcessResult must_run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  platform::LinuxProcessRunner runner;
  auto result = runner.run(argv, timeout);
  if (!result) throw std::runtime_error(argv[0] + " could not run: " + result.error());
  return *result;
}

class PrivateDaemon final : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
    // literal pointer.
    char folder[] = "/tmp/qbd.XXXXXX";  // short: socket paths have a small limit
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    const auto started = must_run({QUILLBAY_PRIVATE_DAEMON, "start", dir_, std::to_string(getpid())}, 60s);
    ASSERT_EQ(started.exit_status, 0) << "The private Docker daemon did not start:\n" << started.standard_error;
    // The script prints the host on standard output; trailing newlines are stripped before it is
    // stored and exported.
    std::string host = started.standard_output;
    while (!host.empty() && host.back() == '\n') host.pop_back();
    host_slot() = host;
    ASSERT_EQ(setenv("DOCKER_HOST", host.c_str(), 1), 0);
    // The classic builder, which needs no network for FROM scratch images.
    ASSERT_EQ(setenv("DOCKER_BUILDKIT", "0", 1), 0);
    const auto populated = must_run({QUILLBAY_PRIVATE_DAEMON, "populate", dir_}, 300s);
    ASSERT_EQ(populated.exit_status, 0) << "Could not make the fixture objects:\n" << populated.standard_error;
  }

  void TearDown() override {
    // Skipped when SetUp failed before dir_ was set; a stop that cannot run throws here.
    if (!dir_.empty()) (void)must_run({QUILLBAY_PRIVATE_DAEMON, "stop", dir_}, 60s);
  }

 private:
  std::string dir_;
};

}  // namespace

const std::string& docker_host() { return host_slot(); }

const std::string& docker_client() {
  // Chosen once; later calls return the cached path.
  static const std::string client = access("/usr/bin/docker", X_OK) == 0 ? "/usr/bin/docker" : "docker";
  return client;
}

std::string docker(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {docker_client()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto result = must_run(argv, 120s);
  // EXPECT rather than ASSERT, so the output is still returned after a failure.
  EXPECT_EQ(result.exit_status, 0) << "docker " << ::testing::PrintToString(args) << ": " << result.standard_error;
  return result.standard_output;
}

}  // namespace quillbay::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new quillbay::testing::PrivateDaemon);
  return RUN_ALL_TESTS();
}
