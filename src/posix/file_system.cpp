#include "posix/file_system.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "domain/paths.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"

namespace quillbay::posix {

// Linux: the birth time from statx where the file system reports it (ext4,
// btrfs, xfs, tmpfs), else the generation number from FS_IOC_GETVERSION on
// the folder opened without following links, checked to be the folder
// statx described. A port to another system replaces this function only.
std::optional<domain::DirIdentity> dir_identity_at(int dir_fd, const std::string& name) {
  struct statx details {};
  if (::statx(dir_fd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_BTIME,
              &details) != 0 ||
      !S_ISDIR(details.stx_mode)) {
    return std::nullopt;
  }
  domain::DirIdentity identity;
  identity.dev = static_cast<std::uint64_t>(makedev(details.stx_dev_major, details.stx_dev_minor));
  identity.ino = details.stx_ino;
  if ((details.stx_mask & STATX_BTIME) != 0 && details.stx_btime.tv_sec >= 0) {
    identity.birth_time_ns =
        static_cast<std::uint64_t>(details.stx_btime.tv_sec) * 1'000'000'000 + details.stx_btime.tv_nsec;
    return identity;
  }
  const UniqueFd folder(
      ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat opened {};
  long generation = 0;
  if (folder && ::fstat(folder.get(), &opened) == 0 && device_number(opened) == identity.dev &&
      opened.st_ino == identity.ino && ::ioctl(folder.get(), FS_IOC_GETVERSION, &generation) == 0) {
    identity.generation = static_cast<std::uint32_t>(generation);
  }
  return identity;
}

std::optional<domain::DirIdentity> dir_identity(const std::string& path) { return dir_identity_at(AT_FDCWD, path); }

std::expected<std::string, std::string> canonicalize(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(error_text(errno));
  return std::string(resolved.get());
}

std::vector<std::string> canonical_or_given(const std::vector<std::string>& paths) {
  std::vector<std::string> canonical;
  canonical.reserve(paths.size());
  for (const std::string& path : paths) canonical.push_back(canonicalize(path).value_or(path));
  return canonical;
}

bool is_under_any(const std::string& path, const std::vector<std::string>& roots) {
  return domain::is_within_any(canonicalize(path).value_or(path), canonical_or_given(roots));
}

std::string error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  return text;
}

}  // namespace quillbay::posix
