// Deleting entries of the freedesktop.org Trash for good.
#include <gio/gunixmounts.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "domain/paths.h"
#include "platform/erase_failure.h"
#include "platform/linux/freedesktop_trash.h"
#include "platform/linux/trash_entry.h"
#include "posix/file_system.h"
#include "posix/remove_tree.h"

namespace quillbay::platform {
namespace {

using Reason = EraseFailure::Reason;

std::unexpected<EraseFailure> refuse(Reason reason, std::string message = {}) {
  return std::unexpected(EraseFailure{reason, std::move(message)});
}

// Whether anything is mounted at or below `folder` (canonical). Asked before
// anything is deleted, so a volume inside is refused whole; the removal
// itself never crosses into one either.
bool has_mount_inside(const std::string& folder) {
  GList* mounts = g_unix_mounts_get(nullptr);
  bool found = false;
  for (GList* node = mounts; node; node = node->next) {
    auto* mount = static_cast<GUnixMountEntry*>(node->data);
    if (!found && domain::path_is_within(g_unix_mount_get_mount_path(mount), folder)) found = true;
    g_unix_mount_free(mount);
  }
  g_list_free(mounts);
  return found;
}

}  // namespace

std::expected<void, EraseFailure> FreedesktopTrash::erase(const std::string& entry, const std::string& original_path,
                                                          const domain::DirIdentity& expected) {
  const auto open = open_entry(entry, user_data_dir_, std::nullopt);
  if (!open || !names_original(*open, original_path)) return refuse(Reason::NotInTrash);
  if (!domain::is_same_folder(expected, open->identity)) return refuse(Reason::Replaced);
  const auto canonical = posix::canonicalize(entry);
  if (!canonical) return refuse(Reason::Other, canonical.error());
  if (has_mount_inside(*canonical)) return refuse(Reason::MountInside);

  const auto removed = posix::remove_tree_at(open->files.get(), open->name, expected, posix::removal_threads());
  if (!removed) return std::unexpected(erase_failure_of(removed.error()));
  // A record left behind names a missing entry, which file managers ignore.
  ::unlinkat(open->info.get(), (open->name + ".trashinfo").c_str(), 0);
  return {};
}

}  // namespace quillbay::platform
