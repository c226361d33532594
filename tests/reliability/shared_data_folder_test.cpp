// Several Quillbay processes on one data folder (the window and the
// headless host, or two hosts): every save keeps every other process's
// saved changes, a reader never sees a torn or missing file, and a process
// starting meanwhile reads the user's data, not the defaults.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/application.h"
#include "store/store.h"
#include "support/app_harness.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace quillbay::store {
namespace {

using domain::Json;
using testing::read_file;
using testing::TempDir;

constexpr int kRootsPerProcess = 60;

// Runs `body` with a core of its own in a child process; the child's exit
// status is `body`'s answer (0 for success).
pid_t start_core(const std::string& data_file, const std::string& home,
                 const std::function<int(app::Application&)>& body) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  testing::RecordingSink sink;
  testing::FolderTrash trash(home + "/.trash");
  testing::RecordingReveal reveal;
  testing::ScriptedProcesses processes;
  int status = 0;
  {
    app::Application application({data_file, home}, {trash, reveal, processes}, sink);
    status = body(application);
  }
  ::_exit(status);
}

// The answer of one command, or its message as a JSON string. The settings
// commands answer from a worker: their reply is waited for.
Json call(app::Application& application, const std::string& name, const Json& args) {
  Json answer;
  application.dispatch(
      name, args, [&](app::CommandResult result) { answer = result ? *result : Json("error: " + result.error()); });
  application.wait_for_pending_commands();
  return answer;
}

int exit_status(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SharedDataFolder, ProcessesSavingAtOnceLoseNothingAndTearNothing) {
  TempDir dir;
  const std::string home = dir / "home";
  const std::string data_file = dir / "data/quillbay.json";
  testing::make_dirs(home);
  for (const char* tag : {"one", "two", "late"}) {
    for (int i = 0; i < kRootsPerProcess; ++i) testing::make_dirs(dir / (std::string(tag) + std::to_string(i)));
  }
  AppData user;
  user.scan_roots = {home};
  user.preferences.theme = "dark";
  ASSERT_TRUE(save(data_file, user).has_value());

  // Each saver adds its own roots one by one and sets the theme each time.
  const auto saver = [&](const std::string& tag) {
    return [&dir, tag](app::Application& application) {
      for (int i = 0; i < kRootsPerProcess; ++i) {
        const Json added = call(application, "add_scan_root", {{"path", dir / (tag + std::to_string(i))}});
        if (!added.is_object()) return 2;
        if (!call(application, "set_preferences", {{"preferences", {{"theme", "dark"}}}}).is_null()) return 3;
      }
      return 0;
    };
  };
  const pid_t one = start_core(data_file, home, saver("one"));
  const pid_t two = start_core(data_file, home, saver("two"));

  // A third process starts while the two save: it must begin from the
  // user's data, and its own change must survive too.
  const auto late_start = [&](app::Application& application) {
    const Json settings = call(application, "get_settings", nullptr);
    if (settings["preferences"]["theme"] != "dark" || settings["scanRoots"].empty()) return 4;
    if (settings["scanRoots"][0] != home) return 5;
    return call(application, "add_scan_root", {{"path", dir / "late0"}}).is_object() ? 0 : 6;
  };
  int reads = 0, torn = 0, one_status = -1;
  pid_t late = -1;
  while (one_status == -1) {
    int status = 0;
    if (::waitpid(one, &status, WNOHANG) == one) one_status = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    const std::string text = read_file(data_file);
    ++reads;
    const auto read = parse_app_data(text);
    if (!read) ++torn;
    if (late < 0 && (one_status != -1 || (read && read->scan_roots.size() > 10))) {
      late = start_core(data_file, home, late_start);
    }
  }
  EXPECT_EQ(one_status, 0);
  EXPECT_EQ(exit_status(two), 0);
  EXPECT_EQ(exit_status(late), 0) << "the late process did not start from the user's data";
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";

  const AppData final_data = load(data_file);
  std::vector<std::string> expected = {home};
  for (const char* tag : {"one", "two"}) {
    for (int i = 0; i < kRootsPerProcess; ++i) expected.push_back(dir / (std::string(tag) + std::to_string(i)));
  }
  expected.push_back(dir / "late0");
  std::vector<std::string> roots = final_data.scan_roots;
  std::sort(roots.begin(), roots.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(roots, expected);
  EXPECT_EQ(final_data.preferences.theme, "dark");
}

}  // namespace
}  // namespace quillbay::store
