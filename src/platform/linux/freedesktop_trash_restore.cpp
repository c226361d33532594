// Putting folders back from the freedesktop.org Trash.
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "domain/file_io.h"
#include "domain/file_system.h"
#include "domain/paths.h"
#include "domain/unique_fd.h"
#include "platform/linux/freedesktop_trash.h"

namespace quillbay::platform {
namespace {

using domain::UniqueFd;
using Reason = RestoreFailure::Reason;

constexpr std::size_t kMaxRecordBytes = 64 * 1024;

std::unexpected<RestoreFailure> refuse(Reason reason, std::string message = {}) {
  return std::unexpected(RestoreFailure{reason, std::move(message)});
}

// An entry of a Trash we move folders to, opened: its files/ and info/
// folders, its name there, and the folder its record's relative paths start
// from (empty for the home Trash, whose records hold full paths).
struct OpenEntry {
  UniqueFd files;
  UniqueFd info;
  std::string name;
  std::string top;
  domain::DirIdentity identity;
};

// The volume folder a volume Trash belongs to: <top>/.Trash-<uid> or
// <top>/.Trash/<uid>; nothing for any other folder.
std::optional<std::string> volume_top(const std::string& trash_folder) {
  const std::string uid = std::to_string(::geteuid());
  const auto parent = domain::parent_path(trash_folder);
  if (!parent) return std::nullopt;
  const std::string_view last = domain::last_component(trash_folder);
  if (last == ".Trash-" + uid) return *parent;
  if (last != uid || domain::last_component(*parent) != ".Trash") return std::nullopt;
  return domain::parent_path(*parent);
}

// Opens `entry` when it is a real folder directly inside the files/ folder
// of the home Trash or a volume Trash, and the folder `expected` when that
// is given; nothing otherwise.
std::optional<OpenEntry> open_entry(const std::string& entry, const std::string& user_data_dir,
                                    const std::optional<domain::DirIdentity>& expected) {
  const auto files_folder = domain::parent_path(entry);
  if (!files_folder || domain::last_component(*files_folder) != "files") return std::nullopt;
  const auto trash_folder = domain::parent_path(*files_folder);
  if (!trash_folder) return std::nullopt;
  OpenEntry open;
  if (!domain::paths_equal(*trash_folder, user_data_dir + "/Trash")) {
    auto top = volume_top(*trash_folder);
    if (!top) return std::nullopt;
    open.top = std::move(*top);
  }
  open.name = std::string(domain::last_component(entry));
  open.files = UniqueFd(::open(files_folder->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  open.info = UniqueFd(::open((*trash_folder + "/info").c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!open.files || !open.info || open.name.empty()) return std::nullopt;
  const auto found = domain::dir_identity_at(open.files.get(), open.name);
  if (!found || (expected && !domain::is_same_folder(*expected, *found))) return std::nullopt;
  open.identity = *found;
  return open;
}

// The Path= of "<name>.trashinfo" as a full path; nothing when the record is
// missing, not a regular file (a FIFO must not stall the read), too large or
// unreadable.
std::optional<std::string> recorded_original(const OpenEntry& entry) {
  const std::string record_name = entry.name + ".trashinfo";
  const UniqueFd file(
      ::openat(entry.info.get(), record_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes) {
    return std::nullopt;
  }
  const auto read = domain::read_all(file.get(), kMaxRecordBytes);
  if (!read) return std::nullopt;
  const std::string& text = *read;

  const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), &g_key_file_free);
  if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  const std::unique_ptr<char, decltype(&g_free)> escaped(
      g_key_file_get_string(keys.get(), "Trash Info", "Path", nullptr), &g_free);
  if (!escaped) return std::nullopt;
  const std::unique_ptr<char, decltype(&g_free)> path(g_uri_unescape_string(escaped.get(), nullptr), &g_free);
  if (!path || *path.get() == '\0') return std::nullopt;
  if (*path.get() == '/' || entry.top.empty()) return std::string(path.get());
  return domain::join_path(entry.top, path.get());
}

bool names_original(const OpenEntry& entry, const std::string& original_path) {
  const auto recorded = recorded_original(entry);
  return recorded && domain::paths_equal(*recorded, original_path);
}

// Whether the open folder `folder` is still the one at `path`, reached
// through real folders only.
// Whether the path names a link now (a parent swapped for one reads as
// "not a folder" to an open that follows no links).
bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool still_at(const std::string& path, int folder) {
  const auto now = domain::open_folder_without_links(path);
  struct stat held {};
  struct stat found {};
  return now && ::fstat(folder, &held) == 0 && ::fstat(now->get(), &found) == 0 && held.st_dev == found.st_dev &&
         held.st_ino == found.st_ino;
}

}  // namespace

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
  auto parent = domain::open_folder_without_links(*parent_path);
  if (!parent) {
    if (parent.error() == ELOOP || is_link(*parent_path)) return refuse(Reason::ParentChanged);
    if (parent.error() == ENOENT || parent.error() == ENOTDIR) return refuse(Reason::ParentMissing);
    return refuse(Reason::Other, domain::error_text(parent.error()));
  }

  // One rename that fails rather than replace anything. A file system that
  // cannot promise that is refused: a plain rename would replace an empty
  // folder someone made at the original path.
  if (::renameat2(open->files.get(), open->name.c_str(), parent->get(), name.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    if (error == EEXIST) return refuse(Reason::Occupied);
    if (error == ENOENT) return refuse(Reason::NotInTrash);
    if (error == EINVAL) return refuse(Reason::Other, "this file system cannot move it back without risk of replacing");
    return refuse(Reason::Other, domain::error_text(error));
  }
  // The rename moved whatever the entry's name meant at that instant, into
  // the folder held open. Anything but the folder checked above, or a
  // landing place no longer at the original path, goes back into the Trash.
  const auto arrived = domain::dir_identity_at(parent->get(), name);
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
