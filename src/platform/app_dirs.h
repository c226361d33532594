// Where Quillbay keeps its data file, and whose home it scans.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "domain/tool_environment.h"

namespace quillbay::platform {

struct AppPaths {
  std::string app_data;                      // <user data folder>/<app id>, which holds the data file
  std::string home;                          // the user's home folder
  std::string user_data;                     // the user data folder, which also holds the home Trash
  domain::ToolEnvironment tool_environment;  // the variables that move tools' caches
};

// The folder of the application `app_id` in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), the home folder ($HOME, else the
// password database) and the tool environment. Fails with a message for the user when either is
// unknown or not an absolute path. Creates nothing. The platform reads
// these once per process: later changes to the environment are not seen.
[[nodiscard]] std::expected<AppPaths, std::string> resolve_app_paths(std::string_view app_id);

}  // namespace quillbay::platform
