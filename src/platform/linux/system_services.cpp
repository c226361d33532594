/*
 * Builds the Linux system services: raises the open-file limit, resolves the paths for `app_id`,
 * returning its reason if that fails, and gives the Trash the home and user data folders.
 */
#include "platform/system_services.h"

#include "platform/linux/file_manager_reveal.h"
#include "platform/linux/freedesktop_trash.h"
#include "platform/linux/process_runner.h"
#include "platform/process_limits.h"

namespace quillbay::platform {

std::expected<SystemServices, std::string> make_system_services(std::string_view app_id) {
  raise_open_file_limit();
  auto paths = resolve_app_paths(app_id);
  if (!paths) return std::unexpected(paths.error());
  auto trash = std::make_unique<FreedesktopTrash>(paths->home, paths->user_data);
  return SystemServices{std::move(*paths), std::move(trash), std::make_unique<FileManagerReveal>(),
                        std::make_unique<LinuxProcessRunner>()};
}

}  // namespace quillbay::platform
