/*
 * Whole-file reads and writes over descriptors, with EINTR retried, plus renames, removal and a
 * walk that opens a folder while refusing every link on the way. Each call returns the errno value
 * it met instead of throwing, and every descriptor it opens is held in a UniqueFd, so each failure
 * path closes it. write_new_file_durably builds on write_all, and the readers run on descriptors
 * the caller opens and still owns.
 */
#include "posix/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "posix/unique_fd.h"

namespace quillbay::posix {

std::expected<std::string, int> read_all(int fd, std::size_t max_bytes) {
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return contents;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    // contents never grows past max_bytes, so the subtraction cannot wrap. With max_bytes 4 and a
    // five-byte file, the first read returns 5, and 5 > 4 - 0 gives EFBIG; a five-byte bound takes
    // all five and ends on the next read, which returns 0.
    if (static_cast<std::size_t>(n) > max_bytes - contents.size()) return std::unexpected(EFBIG);
    contents.append(buffer, static_cast<std::size_t>(n));
  }
}

std::expected<std::size_t, int> read_up_to(int fd, std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno);
    // A zero read is the end of the file, so a short file gives fewer bytes than the buffer holds,
    // and an empty one gives 0.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

std::optional<std::string> read_link(const std::string& path) {
  std::array<char, PATH_MAX> target{};
  // One byte is held back from readlink, so a target that fills the whole array is never returned.
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
  // Zero is refused along with errors, so an empty target also gives nothing.
  if (length <= 0) return std::nullopt;
  return std::string(target.data(), static_cast<std::size_t>(length));
}

std::expected<void, int> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> rename_replacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> rename_not_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, int> write_new_file_durably(const std::string& path, std::string_view bytes) {
  // O_EXCL with O_NOFOLLOW makes the open fail when the name exists, a link included, so the call
  // only ever writes a file it created itself; 0666 is then narrowed by the umask.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return std::unexpected(errno);
  auto written = write_all(fd.get(), bytes);
  if (written && ::fsync(fd.get()) != 0) written = std::unexpected(errno);
  // The descriptor is released before close, so a close error is reported and the UniqueFd cannot
  // close it a second time.
  if (written && ::close(fd.release()) != 0) written = std::unexpected(errno);
  if (!written) {
    // This closes the descriptor if it is still held (a write or fsync failed) before the
    // half-written file is unlinked.
    fd.reset();
    ::unlink(path.c_str());
  }
  return written;
}

std::optional<bool> entry_is_directory(int dir_fd, const char* name, unsigned char type) {
  // DT_UNKNOWN comes from file systems that leave the type out of listings; only then is fstatat
  // asked, without following a link.
  if (type != DT_UNKNOWN) return type == DT_DIR;
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return S_ISDIR(st.st_mode);
}

void sync_directory(const std::string& directory) {
  const UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that cannot be opened is skipped silently, as is an fsync failure.
  if (fd) ::fsync(fd.get());
}

std::expected<UniqueFd, int> open_folder_without_links(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::unexpected(ENOENT);
  // Without O_DIRECTORY, O_PATH with O_NOFOLLOW would open a link itself; with it, the open of a
  // link fails.
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd folder(::open("/", kFlags));
  if (!folder) return std::unexpected(errno);
  // For "/a/b" the loop takes "a" (start 1 to 2), then "b" (3 to 4), then ends at start 5; empty
  // and "." parts, as in "/a//./b/", are skipped.
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    // ".." would step back through a folder already passed, so it is refused rather than resolved.
    if (name == "..") return std::unexpected(EINVAL);
    UniqueFd next(::openat(folder.get(), name.c_str(), kFlags));
    if (!next) {
      const int error = errno;
      struct stat st {};
      // The failed open's own errno need not be ELOOP for a link, so the entry is checked without
      // following it and a link reports ELOOP.
      if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        return std::unexpected(ELOOP);
      }
      return std::unexpected(error);
    }
    folder = std::move(next);
  }
  return folder;
}

}  // namespace quillbay::posix
