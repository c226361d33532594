/*
 * Reveals a path on a Linux desktop in up to three steps. It first asks a file manager on the
 * session bus to show the item's URI. If that fails for any reason, it opens the parent folder in
 * the default application for inode/directory. If no such application is registered, it returns a
 * message that names the folder's local path. The helpers in the anonymous namespace each hold
 * what GIO returns in a unique_ptr with the matching free function, and they turn a GError into
 * its message text.
 */
#include "platform/linux/file_manager_reveal.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace quillbay::platform {
namespace {

constexpr int kShowItemsTimeoutMs = 2000;
constexpr char kFolderType[] = "inode/directory";

// The deleter is a function pointer, so every instance must be given g_object_unref explicitly.
template <typename T>
using GObjectPtr = std::unique_ptr<T, decltype(&g_object_unref)>;

// Precondition: error is non-null, as it is after each GIO failure below. The message is copied
// before the GError is freed.
std::string take_message(GError* error) {
  std::string message = error->message;
  g_error_free(error);
  return message;
}

// The URI is percent-encoded, so "my project" becomes "my%20project".
std::string uri_of(GFile* file) {
  const std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file), &g_free);
  return uri.get();
}

std::expected<void, std::string> show_items(const std::string& uri) {
  GError* error = nullptr;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error), &g_object_unref);
  if (!bus) return std::unexpected(take_message(error));
  // A null-terminated array, as the "^as" format of g_variant_new expects.
  const char* uris[] = {uri.c_str(), nullptr};
  // The empty second argument fills the method's string parameter. Any reply that arrives counts
  // as success, and its contents are not inspected.
  GVariant* reply =
      g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &error);
  if (reply == nullptr) return std::unexpected(take_message(error));
  g_variant_unref(reply);
  return {};
}

std::expected<void, std::string> open_in_default_application(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  return std::unexpected(take_message(error));
}

bool has_application_for_folders() {
  // FALSE: the handler need not support URIs. A null result means no application is registered for
  // folders.
  const GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_type(kFolderType, FALSE), &g_object_unref);
  return handler != nullptr;
}

std::string display_name(GFile* file) {
  const std::unique_ptr<char, decltype(&g_free)> name(g_file_get_basename(file), &g_free);
  // The basename may be null; the message then shows an empty name.
  return name ? name.get() : "";
}

std::string local_path(GFile* file) {
  const std::unique_ptr<char, decltype(&g_free)> path(g_file_get_path(file), &g_free);
  // Empty for a file with no local path.
  return path ? path.get() : "";
}

}  // namespace

std::string reveal_failure(std::string_view name, std::string_view reason) {
  return "Could not show " + std::string(name) + " in Files: " + std::string(reason);
}

std::string no_file_manager_failure(std::string_view name, std::string_view folder) {
  return reveal_failure(name, "no file manager is available. Open its folder yourself: " + std::string(folder));
}

std::expected<void, std::string> FileManagerReveal::reveal(const std::string& path) {
  const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()), &g_object_unref);
  if (show_items(uri_of(file.get()))) return {};
  const GObjectPtr<GFile> parent(g_file_get_parent(file.get()), &g_object_unref);
  GFile* folder = parent ? parent.get() : file.get();
  const std::string name = display_name(file.get());
  if (!has_application_for_folders()) return std::unexpected(no_file_manager_failure(name, local_path(folder)));
  const auto opened = open_in_default_application(uri_of(folder));
  if (!opened) return std::unexpected(reveal_failure(name, opened.error()));
  return {};
}

}  // namespace quillbay::platform
