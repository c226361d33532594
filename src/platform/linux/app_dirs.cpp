/*
 * Gets the home and user data folders from GLib, which falls back when HOME or XDG_DATA_HOME is
 * unset. It refuses empty or relative results and copies each listed tool variable that is set.
 */
#include "platform/app_dirs.h"

#include <glib.h>

namespace quillbay::platform {

std::expected<AppPaths, std::string> resolve_app_paths(std::string_view app_id) {
  const std::string home = g_get_home_dir();
  if (home.empty() || home.front() != '/') {
    return std::unexpected("Could not find the home folder: HOME is not an absolute path.");
  }
  const std::string data_dir = g_get_user_data_dir();
  if (data_dir.empty() || data_dir.front() != '/') {
    return std::unexpected("Could not find the folder for application data: XDG_DATA_HOME is not an absolute path.");
  }
  domain::ToolEnvironment tools;
  for (const std::string_view name : domain::kToolEnvironmentNames) {
    // Unset variables are left out; empty or relative values are kept, and
    // ToolEnvironment::absolute_path ignores them later.
    if (const char* value = g_getenv(std::string(name).c_str())) tools.variables.emplace(name, value);
  }
  return AppPaths{data_dir + "/" + std::string(app_id), home, data_dir, std::move(tools)};
}

}  // namespace quillbay::platform
