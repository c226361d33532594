#include "platform/linux/freedesktop_trash.h"

#include <fcntl.h>
#include <gio/gunixmounts.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string_view>

#include "platform/linux/trash_entry.h"
#include "posix/file_io.h"
#include "posix/file_system.h"
#include "posix/unique_fd.h"

namespace quillbay::platform {
namespace {

using posix::UniqueFd;

const TrashFailure kPathChanged{true, {}};

std::unexpected<TrashFailure> fail(std::string message) {
  return std::unexpected(TrashFailure{false, std::move(message)});
}

// Whether `name` in the open folder `dir` is the folder `expected` names.
bool is_expected_folder(int dir, const std::string& name, const domain::DirIdentity& expected) {
  const auto found = posix::dir_identity_at(dir, name);
  return found && domain::is_same_folder(expected, *found);
}

// Whether the entry is the root of a mount, bind mounts included: moving it
// would fail, and a volume Trash would be made inside it first.
bool is_mount_point(int parent_fd, const std::string& name, const struct stat& st) {
  struct stat parent {};
  if (::fstat(parent_fd, &parent) == 0 && parent.st_dev != st.st_dev) return true;
  struct statx details {};
  return ::statx(parent_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &details) == 0 &&
         (details.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (details.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder of the Trash layout: created with owner-only access when missing,
// and accepted only as a real folder (not a link) owned by this user.
bool ensure_private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && is_users_folder(st);
}

// Volumes the desktop keeps no Trash on: system mounts (tmpfs, /proc, ...)
// and those marked x-gvfs-notrash.
bool refuses_trash(const std::string& top) {
  const std::unique_ptr<GUnixMountEntry, decltype(&g_unix_mount_free)> mount(g_unix_mount_at(top.c_str(), nullptr),
                                                                             &g_unix_mount_free);
  if (!mount || g_unix_mount_is_system_internal(mount.get())) return true;
  const char* options = g_unix_mount_get_options(mount.get());
  return options != nullptr && std::string_view(options).find("x-gvfs-notrash") != std::string_view::npos;
}

// Where a folder goes: the Trash folder holding files/ and info/, and the
// folder its recorded path is relative to (empty: recorded in full).
struct TrashPlace {
  std::string folder;
  std::string top;
};

std::expected<TrashPlace, std::string> volume_trash(const std::string& path, dev_t dev) {
  const std::string top = mount_root(path, dev);
  if (refuses_trash(top)) return std::unexpected("Trashing on system internal mounts is not supported");
  const std::string base = top == "/" ? "" : top;
  const std::string uid = std::to_string(::geteuid());
  // A shared .Trash must be a real sticky folder, or nobody's files are safe in it.
  struct stat shared {};
  if (::lstat((base + "/.Trash").c_str(), &shared) == 0 && is_shared_trash(shared)) {
    if (ensure_private_folder(base + "/.Trash/" + uid)) return TrashPlace{base + "/.Trash/" + uid, top};
  }
  if (ensure_private_folder(base + "/.Trash-" + uid)) return TrashPlace{base + "/.Trash-" + uid, top};
  return std::unexpected("Unable to find or create trash directory for " + path);
}

// The home Trash for a folder on the home folder's file system (created when
// missing), otherwise the Trash of the folder's own volume.
std::expected<TrashPlace, std::string> trash_place(const std::string& path, dev_t dev, const std::string& home,
                                                   const std::string& user_data_dir) {
  struct stat home_stat {};
  if (::stat(home.c_str(), &home_stat) != 0 || home_stat.st_dev != dev) return volume_trash(path, dev);
  TrashPlace place{user_data_dir + "/Trash", {}};
  if (g_mkdir_with_parents(place.folder.c_str(), 0700) != 0) {
    return std::unexpected("Unable to create trash directory " + place.folder + ": " + posix::error_text(errno));
  }
  return place;
}

// The path as the Trash records it: relative to the volume's top for a
// volume Trash, percent-encoded as a URI path.
std::string recorded_path(const std::string& path, const std::string& top) {
  std::string original = path;
  if (!top.empty()) {
    const std::string prefix = top == "/" ? "/" : top + "/";
    if (path.starts_with(prefix)) original = path.substr(prefix.size());
  }
  const std::unique_ptr<char, decltype(&g_free)> escaped(g_uri_escape_string(original.c_str(), "/", false), &g_free);
  return escaped.get();
}

std::string deletion_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Creates "<name>.trashinfo" only if no such record exists, with its content
// written and flushed. False with errno EEXIST when the name is taken.
bool write_record(int info_dir, const std::string& record_name, const std::string& content) {
  const UniqueFd file(::openat(info_dir, record_name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
  if (!file) return false;
  const auto written = posix::write_all(file.get(), content);
  if (written && ::fsync(file.get()) == 0) return true;
  const int error = written ? errno : written.error();
  ::unlinkat(info_dir, record_name.c_str(), 0);
  errno = error;
  return false;
}

// Renames without replacing anything; where the file system cannot promise
// that, a plain rename (which still never replaces a non-empty folder).
int rename_no_replace(int from_dir, const char* from, int to_dir, const char* to) {
  const int result = ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) return ::renameat(from_dir, from, to_dir, to);
  return result;
}

}  // namespace

std::expected<TrashedEntry, TrashFailure> FreedesktopTrash::move_to_trash(const std::string& path,
                                                                          const domain::DirIdentity& expected) {
  const auto slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || slash == path.size() - 1) {
    return fail("Unable to trash " + path + ": not the absolute path of a folder");
  }
  const std::string name = path.substr(slash + 1);
  const UniqueFd parent(::open(parent_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return fail(posix::error_text(errno));
  struct stat st {};
  if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(posix::error_text(errno));
  if (!is_expected_folder(parent.get(), name, expected)) return std::unexpected(kPathChanged);
  if (is_mount_point(parent.get(), name, st)) return fail("The item is a mounted volume; not removing.");

  const auto place = trash_place(path, st.st_dev, home_, user_data_dir_);
  if (!place) return fail(place.error());
  if (!ensure_private_folder(place->folder + "/files") || !ensure_private_folder(place->folder + "/info")) {
    return fail("Unable to find or create trash directory for " + path);
  }
  const UniqueFd files(::open((place->folder + "/files").c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const UniqueFd info(
      ::open((place->folder + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!files || !info) return fail("Unable to find or create trash directory for " + path);

  const std::string record =
      "[Trash Info]\nPath=" + recorded_path(path, place->top) + "\nDeletionDate=" + deletion_date() + "\n";
  // The first free name of "name", "name.2", "name.3", ... in both folders.
  std::string trash_name;
  for (unsigned n = 1;; ++n) {
    trash_name = n == 1 ? name : name + "." + std::to_string(n);
    const std::string record_name = trash_name + ".trashinfo";
    if (!write_record(info.get(), record_name, record)) {
      if (errno == EEXIST) continue;
      return fail("Unable to create the Trash's record for " + path + ": " + posix::error_text(errno));
    }
    if (rename_no_replace(parent.get(), name.c_str(), files.get(), trash_name.c_str()) == 0) break;
    const int error = errno;
    ::unlinkat(info.get(), record_name.c_str(), 0);
    if (error == EEXIST || error == ENOTEMPTY) continue;
    if (error == EXDEV) return fail("Unable to trash file " + path + " across filesystem boundaries");
    return fail("Unable to trash file " + path + ": " + posix::error_text(error));
  }

  // The rename moved whatever the name meant at that instant. Anything but
  // the expected folder goes back where it was.
  if (is_expected_folder(files.get(), trash_name, expected)) {
    return TrashedEntry{place->folder + "/files/" + trash_name};
  }
  if (rename_no_replace(files.get(), trash_name.c_str(), parent.get(), name.c_str()) == 0) {
    ::unlinkat(info.get(), (trash_name + ".trashinfo").c_str(), 0);
    return std::unexpected(kPathChanged);
  }
  return fail("Something replaced " + path +
              " during the move and could not be put back; it is in the Trash, from where it can be restored.");
}

}  // namespace quillbay::platform
