/*
 * Decides whether a path is a Trash folder, or an entry of one, that this user may use, and opens
 * it as folder descriptors so the checks hold for the folders later used. open_trash_folder sorts
 * a path by its shape into the home Trash, <top>/.Trash-<uid> or <top>/.Trash/<uid>. For a volume
 * Trash it opens <top> without links, requires it to be a mount root, and opens each further step
 * relative to it, checking ownership and the sticky bit. trash_folder_of and open_entry apply this
 * to an entry in files/, and names_original compares the entry's .trashinfo Path= with an expected
 * original.
 */
#include "platform/linux/trash_entry.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "domain/paths.h"
#include "posix/file_io.h"
#include "posix/file_system.h"

namespace quillbay::platform {
namespace {

using posix::UniqueFd;

// Records larger than 64 KiB are refused before any read.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
// A name opened with these flags yields a folder descriptor used only as a base for *at calls and
// fstat, and a link in the last step is not followed.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string user_id() { return std::to_string(::geteuid()); }

// Opens `name` in the open folder `dir` when it is a real folder; `shown`
// names it in the reason otherwise.
std::expected<UniqueFd, std::string> open_real_folder(int dir, const std::string& name, const std::string& shown) {
  UniqueFd folder(::openat(dir, name.c_str(), kFolderFlags));
  if (folder) return folder;
  // errno is saved before fstatat can change it, so a missing name still reports the open's own
  // error.
  const int error = errno;
  struct stat st {};
  // Looks at the name itself, not a link's target, only to word the reason; the open has already
  // failed.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return std::unexpected(shown + " is a link");
    if (!S_ISDIR(st.st_mode)) return std::unexpected(shown + " is not a folder");
  }
  return std::unexpected(shown + ": " + posix::error_text(error));
}

// open_real_folder for a folder that must also belong to this user.
std::expected<UniqueFd, std::string> open_users_folder(int dir, const std::string& name, const std::string& shown) {
  auto folder = open_real_folder(dir, name, shown);
  if (!folder) return folder;
  struct stat st {};
  // Ownership is read from the opened descriptor, so the folder checked is the folder returned.
  if (::fstat(folder->get(), &st) != 0 || !is_users_folder(st)) return std::unexpected(shown + " is not yours");
  return folder;
}

// Whether the open folder is the top of a mounted volume, bind mounts
// included; where the system cannot say, whether its parent lies on another
// device (or it is "/").
bool is_volume_top(int folder) {
  struct statx details {};
  // The mount-root attribute is trusted only when stx_attributes_mask says the kernel and file
  // system report it.
  if (::statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &details) == 0 &&
      (details.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (details.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  // Fallback: a parent on another device marks a mount point, and a folder that is its own parent
  // is "/".
  struct stat self {};
  struct stat parent {};
  return ::fstat(folder, &self) == 0 && ::fstatat(folder, "..", &parent, 0) == 0 &&
         (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino);
}

// The per-user folder of a volume Trash, opened: <top>/.Trash-<uid>, or
// <top>/.Trash/<uid> under a real sticky .Trash; `top` is its parent, or
// its grandparent for the shared form.
std::expected<UniqueFd, std::string> open_volume_trash(const std::string& folder, const std::string& top, bool shared) {
  // Every later open is relative to this descriptor, so the chain from top down to files/ and
  // info/ is checked once and used as checked.
  const auto top_fd = posix::open_folder_without_links(top);
  if (!top_fd) return std::unexpected(top + ": " + posix::error_text(top_fd.error()));
  if (!is_volume_top(top_fd->get())) return std::unexpected(top + " is not the top of a volume");
  if (!shared) return open_users_folder(top_fd->get(), ".Trash-" + user_id(), folder);
  const std::string shared_path = domain::join_path(top, ".Trash");
  auto shared_fd = open_real_folder(top_fd->get(), ".Trash", shared_path);
  if (!shared_fd) return shared_fd;
  struct stat st {};
  // The shared .Trash may belong to anyone, but its sticky bit keeps other users from renaming or
  // deleting the per-user folder inside.
  if (::fstat(shared_fd->get(), &st) != 0 || !is_shared_trash(st)) {
    return std::unexpected(shared_path + " is not a sticky folder");
  }
  return open_users_folder(shared_fd->get(), user_id(), folder);
}

// The Path= of "<name>.trashinfo" as a full path; nothing when the record is
// missing, not a regular file (a FIFO must not stall the read), too large or
// unreadable.
std::optional<std::string> recorded_original(const OpenEntry& entry) {
  const std::string record_name = entry.name + ".trashinfo";
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const UniqueFd file(
      ::openat(entry.info.get(), record_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes) {
    return std::nullopt;
  }
  // read_all gets the same limit, so the read stays bounded even if the file has grown since
  // fstat.
  const auto read = posix::read_all(file.get(), kMaxRecordBytes);
  if (!read) return std::nullopt;
  return original_in_record(*read, entry.top);
}

}  // namespace

std::string mount_root(std::string path, dev_t dev) {
  // Climbs one parent at a time while it is on `dev`: /mnt/usb/a/b on the usb device stops at
  // /mnt/usb once /mnt lies on another device, or earlier if a parent cannot be stat'ed.
  while (path != "/") {
    const auto parent = domain::parent_path(path);
    struct stat st {};
    if (!parent || ::stat(parent->c_str(), &st) != 0 || st.st_dev != dev) break;
    path = *parent;
  }
  return path;
}

bool is_users_folder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

bool is_shared_trash(const struct stat& st) { return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0; }

std::expected<TrashFolder, std::string> open_trash_folder(const std::string& folder, const std::string& user_data_dir) {
  TrashFolder trash;
  UniqueFd opened;
  // The home Trash is recognised by path alone and opened directly; its top stays empty, so its
  // records must hold full paths.
  if (domain::paths_equal(folder, user_data_dir + "/Trash")) {
    opened = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened) return std::unexpected(folder + ": " + posix::error_text(errno));
  } else {
    const auto parent = domain::parent_path(folder);
    const std::string_view last = domain::last_component(folder);
    // For uid 1000, /v/.Trash/1000 is the shared form with top /v, /v/.Trash-1000 the private form
    // with top /v, and any other last part is refused.
    const bool shared = parent && last == user_id() && domain::last_component(*parent) == ".Trash";
    const auto top = shared ? domain::parent_path(*parent) : parent;
    if (!top || (!shared && last != ".Trash-" + user_id())) {
      return std::unexpected(folder + " is neither your home Trash nor the Trash of a volume");
    }
    auto volume = open_volume_trash(folder, *top, shared);
    if (!volume) return std::unexpected(volume.error());
    opened = std::move(*volume);
    // Relative Path= values in this Trash's records are read from the volume top.
    trash.top = *top;
  }
  // files/ and info/ must be real folders owned by this user in every Trash, the home Trash
  // included.
  auto files = open_users_folder(opened.get(), "files", folder + "/files");
  if (!files) return std::unexpected(files.error());
  auto info = open_users_folder(opened.get(), "info", folder + "/info");
  if (!info) return std::unexpected(info.error());
  trash.files = std::move(*files);
  trash.info = std::move(*info);
  return trash;
}

std::expected<TrashFolder, std::string> trash_folder_of(const std::string& entry, const std::string& user_data_dir) {
  const auto files_folder = domain::parent_path(entry);
  const auto trash_folder = files_folder ? domain::parent_path(*files_folder) : std::nullopt;
  // The entry must be <trash>/files/<name>: /d/Trash/files/x gives /d/Trash, while /d/Trash/info/x
  // is refused.
  if (!trash_folder || domain::last_component(*files_folder) != "files" || domain::last_component(entry).empty()) {
    return std::unexpected(entry + " is not inside the files folder of a Trash");
  }
  return open_trash_folder(*trash_folder, user_data_dir);
}

std::optional<OpenEntry> open_entry(const std::string& entry, const std::string& user_data_dir,
                                    const std::optional<domain::DirIdentity>& expected) {
  auto trash = trash_folder_of(entry, user_data_dir);
  if (!trash) return std::nullopt;
  OpenEntry open{std::move(trash->files),
                 std::move(trash->info),
                 std::string(domain::last_component(entry)),
                 std::move(trash->top),
                 {}};
  // The identity is read inside the opened files/ folder, and a given `expected` must name that
  // same folder.
  const auto found = posix::dir_identity_at(open.files.get(), open.name);
  if (!found || (expected && !domain::is_same_folder(*expected, *found))) return std::nullopt;
  open.identity = *found;
  return open;
}

bool names_original(const OpenEntry& entry, const std::string& original_path) {
  const auto recorded = recorded_original(entry);
  return recorded && domain::paths_equal(*recorded, original_path);
}

std::optional<std::string> original_in_record(std::string_view text, const std::string& top) {
  // The GLib key file and strings are freed by their unique_ptrs on every return.
  const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), &g_key_file_free);
  if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  const std::unique_ptr<char, decltype(&g_free)> escaped(
      g_key_file_get_string(keys.get(), "Trash Info", "Path", nullptr), &g_free);
  if (!escaped) return std::nullopt;
  // Undoes the percent-escaping of Path=; a failed unescape or an empty result is no usable
  // record.
  const std::unique_ptr<char, decltype(&g_free)> path(g_uri_unescape_string(escaped.get(), nullptr), &g_free);
  if (!path || *path.get() == '\0') return std::nullopt;
  // An absolute path is kept as is; Path=moved-away with top /v gives /v/moved-away.
  if (*path.get() == '/' || top.empty()) return std::string(path.get());
  return domain::join_path(top, path.get());
}

}  // namespace quillbay::platform
