// Putting folders back from the freedesktop.org Trash.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "domain/paths.h"
#include "platform/linux/freedesktop_trash.h"
#include "platform/linux/trash_entry.h"
#include "posix/file_io.h"
#include "posix/file_system.h"
#include "posix/unique_fd.h"

namespace quillbay::platform {
namespace {

using posix::UniqueFd;
using Reason = RestoreFailure::Reason;

std::unexpected<RestoreFailure> refuse(Reason reason, std::string message = {}) {
  return std::unexpected(RestoreFailure{reason, std::move(message)});
}

// Whether the path names a link now (a parent swapped for one reads as
// "not a folder" to an open that follows no links).
bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether the open folder `folder` is still the one at `path`, reached
// through real folders only.
bool still_at(const std::string& path, int folder) {
  const auto now = posix::open_folder_without_links(path);
  struct stat held {};
  struct stat found {};
  return now && ::fstat(folder, &held) == 0 && ::fstat(now->get(), &found) == 0 && held.st_dev == found.st_dev &&
         held.st_ino == found.st_ino;
}

}  // namespace

std::expected<void, std::string> FreedesktopTrash::check_place(const std::string& entry) {
  const auto trash = trash_folder_of(entry, user_data_dir_);
  if (!trash) return std::unexpected(trash.error());
  return {};
}

bool FreedesktopTrash::holds(const std::string& entry, const std::string& original_path,
                             const std::optional<domain::DirIdentity>& expected) {
  const auto open = open_entry(entry, user_data_dir_, expected);
  return open && names_original(*open, original_path);
}

std::expected<void, RestoreFailure> FreedesktopTrash::restore(const std::string& entry,
                                                              const std::string& original_path,
                                                              const std::optional<domain::DirIdentity>& expected) {
  const auto open = open_entry(entry, user_data_dir_, expected);
  if (!open || !names_original(*open, original_path)) return refuse(Reason::NotInTrash);
  const auto parent_path = domain::parent_path(original_path);
  const std::string name(domain::last_component(original_path));
  if (!domain::is_absolute_path(original_path) || !parent_path || name.empty()) return refuse(Reason::ParentMissing);
  // The parent is held open from here on, reached through real folders
  // only: the rename lands in that folder even if its path is swapped for a
  // link meanwhile.
  auto parent = posix::open_folder_without_links(*parent_path);
  if (!parent) {
    if (parent.error() == ELOOP || is_link(*parent_path)) return refuse(Reason::ParentChanged);
    if (parent.error() == ENOENT || parent.error() == ENOTDIR) return refuse(Reason::ParentMissing);
    return refuse(Reason::Other, posix::error_text(parent.error()));
  }

  // One rename that fails rather than replace anything. A file system that
  // cannot promise that is refused: a plain rename would replace an empty
  // folder someone made at the original path.
  if (::renameat2(open->files.get(), open->name.c_str(), parent->get(), name.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    if (error == EEXIST) return refuse(Reason::Occupied);
    if (error == ENOENT) return refuse(Reason::NotInTrash);
    if (error == EINVAL) return refuse(Reason::Other, "this file system cannot move it back without risk of replacing");
    return refuse(Reason::Other, posix::error_text(error));
  }
  // The rename moved whatever the entry's name meant at that instant, into
  // the folder held open. Anything but the folder checked above, or a
  // landing place no longer at the original path, goes back into the Trash.
  const auto arrived = posix::dir_identity_at(parent->get(), name);
  const bool moved_entry = arrived && domain::is_same_folder(open->identity, *arrived);
  if (!moved_entry || !still_at(*parent_path, parent->get())) {
    if (::renameat2(parent->get(), name.c_str(), open->files.get(), open->name.c_str(), RENAME_NOREPLACE) == 0) {
      return refuse(moved_entry ? Reason::ParentChanged : Reason::NotInTrash);
    }
    return refuse(
        Reason::Other,
        "something changed during the move and it could not be returned to the Trash; look for it at " + original_path);
  }
  // A record left behind (unlink refused) names a missing entry, which file
  // managers ignore; the folder is back either way.
  ::unlinkat(open->info.get(), (open->name + ".trashinfo").c_str(), 0);
  return {};
}

}  // namespace quillbay::platform
