/*
 * Wraps open, openat and flock into owned descriptors or booleans, leaving errno as the calls set
 * it.
 */
#include "posix/open.h"

#include <fcntl.h>
#include <sys/file.h>

namespace quillbay::posix {

UniqueFd open_path(const std::string& path, int flags, mode_t mode) {
  return UniqueFd(::open(path.c_str(), flags, mode));
}

UniqueFd open_at(int dir_fd, const char* name, int flags, mode_t mode) {
  return UniqueFd(::openat(dir_fd, name, flags, mode));
}

bool try_lock_exclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace quillbay::posix
