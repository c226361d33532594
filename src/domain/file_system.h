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

// What tells one folder from another: its device and inode number, and,
// because a file system hands a freed inode number to the next folder made
// (delete and create again at once, as package managers do), a stamp that
// differs between the two. The stamp is the birth time where the file system
// reports one, else the inode's generation number where it gives that, else
// absent.
struct DirIdentity {
  std::uint64_t dev = 0;  // in the form recorded as `pathDev`
  std::uint64_t ino = 0;
  std::optional<std::uint64_t> birth_time_ns;  // nanoseconds since the epoch
  std::optional<std::uint64_t> generation;     // only when there is no birth time

  bool operator==(const DirIdentity&) const = default;
};

// Whether `found` is the folder `expected` was taken from: the same device
// and inode number, and the same stamp where `expected` has one. An identity
// recorded without a stamp (by an older release, or on a file system that
// has none) is matched by device and inode number alone.
bool is_same_folder(const DirIdentity& expected, const DirIdentity& found);

// The device number in the 64-bit form recorded as `pathDev`: sign-extended
// where the platform's st_dev is a signed 32-bit value, unchanged on Linux.
std::uint64_t device_number(const struct stat& st);

// The identity of the folder `name` names relative to the open folder
// `dir_fd` (or the working folder for AT_FDCWD), not following a final
// symbolic link; nothing when it is missing or not a folder. The one place
// that asks the system for the stamp.
std::optional<DirIdentity> dir_identity_at(int dir_fd, const std::string& name);

// dir_identity_at for a path: a symbolic link to a folder gives nothing.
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
