/*
 * Wraps g_file_trash for one path: a unique_ptr releases the GFile on every return, success gives
 * an empty expected, and failure copies GIO's message before freeing the GError.
 */
#include "platform/linux/gio_trash.h"

#include <gio/gio.h>

#include <memory>

namespace quillbay::platform {

std::expected<void, std::string> GioTrash::move_to_trash(const std::string& path) {
  const std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()),
                                                               &g_object_unref);
  GError* error = nullptr;
  if (g_file_trash(file.get(), nullptr, &error)) return {};
  std::string message = error->message;
  g_error_free(error);
  return std::unexpected(std::move(message));
}

}  // namespace quillbay::platform
