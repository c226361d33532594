// Opening files and folders into owned descriptors.
#pragma once

#include <sys/types.h>

#include <string>

#include "posix/unique_fd.h"

namespace quillbay::posix {

// Opens `path` with the open(2) `flags` (and `mode` when creating); an empty
// descriptor on failure, with errno telling why.
UniqueFd open_path(const std::string& path, int flags, mode_t mode = 0);

// Opens `name` relative to the open folder `dir_fd` (or the working folder
// for AT_FDCWD) with the openat(2) `flags`; an empty descriptor on failure,
// with errno telling why.
UniqueFd open_at(int dir_fd, const char* name, int flags, mode_t mode = 0);
inline UniqueFd open_at(int dir_fd, const std::string& name, int flags, mode_t mode = 0) {
  return open_at(dir_fd, name.c_str(), flags, mode);
}

// Takes the advisory exclusive lock (flock) of the open file without
// waiting; false when it is not taken, with errno telling why (EWOULDBLOCK
// when another holds it, EINTR when interrupted).
bool try_lock_exclusive(int fd);

}  // namespace quillbay::posix
