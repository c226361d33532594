// The operating system's services for this user, made in one place so the
// front ends name no platform implementation.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/app_dirs.h"
#include "platform/services.h"

namespace quillbay::platform {

struct SystemServices {
  AppPaths paths;
  std::unique_ptr<Trash> trash;
  std::unique_ptr<Reveal> reveal;
  std::unique_ptr<ProcessRunner> process_runner;
};

// Resolves the folders of the application `app_id` (see resolve_app_paths)
// and makes the services that work in them, or the user's message. Also
// raises the process's open-file limit (see raise_open_file_limit).
[[nodiscard]] std::expected<SystemServices, std::string> make_system_services(std::string_view app_id);

}  // namespace quillbay::platform
