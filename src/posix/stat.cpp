/*
 * Wraps the POSIX stat family so each call gives the status as a value, or nothing on failure with
 * errno left as the call set it; is_directory, device_number and mtime_ms each read one fact from
 * such a result.
 */
#include "posix/stat.h"

#include <fcntl.h>

namespace quillbay::posix {

std::optional<struct stat> lstat_path(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

std::optional<struct stat> stat_path(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

std::optional<struct stat> stat_at(int dir_fd, const char* name, bool follow_link) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

std::optional<struct stat> stat_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return st;
}

bool is_directory(const std::string& path) {
  const auto st = stat_path(path);
  return st && S_ISDIR(st->st_mode);
}

std::uint64_t device_number(const struct stat& st) {
  // Casting through int64 first sign-extends a signed 32-bit st_dev: -1 becomes
  // 0xFFFFFFFFFFFFFFFF, not 0xFFFFFFFF. A 64-bit value passes through unchanged.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(st.st_dev));
}

std::optional<std::uint64_t> mtime_ms(const struct stat& st) {
  // A negative second count would wrap when cast to unsigned, so it gives nothing.
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  // Nanoseconds are truncated, not rounded: 5 s and 123456789 ns give 5123 ms.
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

}  // namespace quillbay::posix
