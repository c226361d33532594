/*
 * Checks that resolve_app_paths derives the application data folder and the home folder from HOME,
 * XDG_DATA_HOME and the user database. Each case runs the resolution in a helper process with its
 * own environment. It compares the helper's text, either both paths or an error, with the answer
 * the case expects. The last checks show that no case creates either folder.
 */
#include "platform/app_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/testing/helper_process.h"
#include "support/temp_dir.h"

namespace quillbay::platform {
namespace {

using namespace std::chrono_literals;
namespace support = quillbay::testing;

// Runs inside the helper. It joins both paths with a newline, or prefixes "error: ", so one string
// comparison covers success and failure.
std::string resolve_in_helper(const std::string& app_id) {
  const auto paths = resolve_app_paths(app_id);
  return paths ? paths->app_data + "\n" + paths->home : "error: " + paths.error();
}

// Evaluated during static initialization, so the "app-paths" action is registered before any test
// runs; the bool itself is unused.
[[maybe_unused]] const bool kServesAppPaths = testing::serve_helper("app-paths", resolve_in_helper);

// The case without HOME expects this value: the home folder the user database gives for the real
// user id, or empty when there is no entry.
std::string password_home() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_dir : "";
}

TEST(AppPaths, FollowTheEnvironmentAndTheUserDatabase) {
  support::TempDir dir;
  const std::string home = dir / "home";
  const std::string data = dir / "data";
  // Adjacent literal concatenation, so QUILLBAY_APP_ID must expand to a string literal.
  const std::string app_folder = std::string("/" QUILLBAY_APP_ID);
  struct Case {
    std::vector<std::string> environment;
    std::string answer;
  };
  // With HOME=<dir>/home alone, the data folder is <dir>/home/.local/share/<id>. An empty
  // XDG_DATA_HOME is treated as unset, but an empty HOME is an error.
  const Case cases[] = {
      {{"HOME=" + home, "XDG_DATA_HOME=" + data}, data + app_folder + "\n" + home},
      {{"HOME=" + home}, home + "/.local/share" + app_folder + "\n" + home},
      {{"HOME=" + home, "XDG_DATA_HOME="}, home + "/.local/share" + app_folder + "\n" + home},
      {{"XDG_DATA_HOME=" + data}, data + app_folder + "\n" + password_home()},
      {{"HOME=", "XDG_DATA_HOME=" + data}, "error: Could not find the home folder: HOME is not an absolute path."},
      {{"HOME=home", "XDG_DATA_HOME=" + data}, "error: Could not find the home folder: HOME is not an absolute path."},
      {{"HOME=" + home, "XDG_DATA_HOME=share"},
       "error: Could not find the folder for application data: XDG_DATA_HOME is not an absolute "
       "path."},
  };
  for (const Case& c : cases) {
    // The case without HOME expects the user database's home, so this process's HOME must not
    // reach the helper.
    const auto answer =
        testing::run_helper({.action = "app-paths", .argument = QUILLBAY_APP_ID, .environment = c.environment}, 20s);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, c.answer) << ::testing::PrintToString(c.environment);
  }
  // Resolving only computes the paths and creates nothing under the temporary folder.
  EXPECT_FALSE(support::exists(home));
  EXPECT_FALSE(support::exists(data));
}

}  // namespace
}  // namespace quillbay::platform
