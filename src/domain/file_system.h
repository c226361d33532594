// The few file-system facts the core needs: identity and age of folders,
// canonical paths, and the text of a system error.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace quillbay::domain {

struct DirIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool operator==(const DirIdentity&) const = default;
};

// The device number in the 64-bit form recorded as `pathDev`: sign-extended
// where the platform's st_dev is a signed 32-bit value, unchanged on Linux.
std::uint64_t device_number(const struct stat& st);

// Device and inode of what `st` describes, the device in the recorded form.
DirIdentity identity_of(const struct stat& st);

// Device and inode of `path` when it is a directory itself (lstat: a
// symbolic link to a directory gives nothing); nothing when missing.
std::optional<DirIdentity> dir_identity(const std::string& path);

// Modification time in whole milliseconds since the epoch; nothing for a
// time before the epoch.
std::optional<std::uint64_t> mtime_ms(const struct stat& st);

// The path with every symbolic link, `.` and `..` resolved (realpath); the
// system's description of the failure otherwise.
[[nodiscard]] std::expected<std::string, std::string> canonicalize(const std::string& path);

// The system's description of an errno value, for example "No such file or
// directory".
std::string error_text(int error_number);

// Milliseconds since the epoch now; 0 when the clock reads before it.
std::uint64_t now_ms();

}  // namespace quillbay::domain
