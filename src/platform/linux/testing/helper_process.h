// Runs part of a platform test in a fresh copy of the test binary.
//
// GLib reads HOME, the XDG_* variables and the session bus address once, at
// their first use, and keeps them for the life of the process. A test that
// needs its own values therefore runs the code under test in a new process
// whose environment is set before it starts: run_helper starts this test
// binary again through env(1) with exactly the given environment, and the
// copy, before any test runs, finds the action that a test file offered
// with serve_helper, runs it, prints its answer and exits.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/process_runner.h"

namespace quillbay::platform::testing {

inline constexpr const char* kHelperActionVariable = "QUILLBAY_TEST_HELPER";
inline constexpr const char* kHelperArgumentVariable = "QUILLBAY_TEST_HELPER_ARGUMENT";

using HelperBody = std::string (*)(const std::string& argument);

// In a copy started by run_helper for `action`: runs `body` on the request's
// argument, writes its answer to standard output and ends the process.
// Anywhere else it returns false at once. Call it from a namespace-scope
// initialiser so that it runs before main.
inline bool serve_helper(std::string_view action, HelperBody body) {
  const char* requested = std::getenv(kHelperActionVariable);
  if (requested == nullptr || action != requested) return false;
  const char* argument = std::getenv(kHelperArgumentVariable);
  const std::string answer = body(argument != nullptr ? argument : "");
  std::size_t written = 0;
  while (written < answer.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, answer.data() + written, answer.size() - written);
    if (n <= 0) ::_exit(2);
    written += static_cast<std::size_t>(n);
  }
  ::_exit(0);
}

struct HelperRequest {
  std::string action{};
  std::string argument{};
  // The helper's whole environment, as NAME=value; nothing else is inherited.
  std::vector<std::string> environment{};
  // A program with its arguments that starts the helper (for example
  // dbus-run-session --), given by absolute path; empty to start it directly.
  std::vector<std::string> launcher{};
};

// Runs the helper and returns what it printed, or why it did not end with
// status 0 within `timeout`.
inline std::expected<std::string, std::string> run_helper(const HelperRequest& request,
                                                          std::chrono::milliseconds timeout) {
  std::vector<std::string> argv = {"env", "-i"};
  argv.insert(argv.end(), request.environment.begin(), request.environment.end());
  argv.push_back(std::string(kHelperActionVariable) + "=" + request.action);
  argv.push_back(std::string(kHelperArgumentVariable) + "=" + request.argument);
  argv.insert(argv.end(), request.launcher.begin(), request.launcher.end());
  argv.push_back(std::filesystem::read_symlink("/proc/self/exe").string());

  LinuxProcessRunner runner;
  const auto result = runner.run(argv, timeout);
  if (!result) return std::unexpected(result.error());
  if (!result->exited || result->exit_status != 0) {
    return std::unexpected("the helper failed (status " + std::to_string(result->exit_status) +
                           "): " + result->standard_error);
  }
  return result->standard_output;
}

}  // namespace quillbay::platform::testing
