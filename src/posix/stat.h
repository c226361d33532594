// Asking the system what an entry is: stat wrappers that give the result as
// a value, and the two facts the core reads from one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quillbay::posix {

// The status of `path` itself, a symbolic link not followed (lstat); nothing
// on failure, with errno telling why.
std::optional<struct stat> lstat_path(const std::string& path);

// The status of what `path` names, links followed (stat); nothing on
// failure, with errno telling why.
std::optional<struct stat> stat_path(const std::string& path);

// The status of the entry `name` relative to the open folder `dir_fd` (or the
// working folder for AT_FDCWD), a final link followed only when
// `follow_link`; nothing on failure, with errno telling why.
std::optional<struct stat> stat_at(int dir_fd, const char* name, bool follow_link = false);

// The status of an open descriptor; nothing on failure, with errno set.
std::optional<struct stat> stat_fd(int fd);

// Whether `path` is a directory, links followed.
bool is_directory(const std::string& path);

// The device number in the 64-bit form recorded as `pathDev`: sign-extended
// where the platform's st_dev is a signed 32-bit value, unchanged on Linux.
std::uint64_t device_number(const struct stat& st);

// Modification time in whole milliseconds since the epoch; nothing for a
// time before the epoch.
std::optional<std::uint64_t> mtime_ms(const struct stat& st);

}  // namespace quillbay::posix
