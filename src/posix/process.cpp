/*
 * Answers questions about processes by id and reads this process's open-file limit.
 */
#include "posix/process.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace quillbay::posix {

std::int64_t current_process_id() { return ::getpid(); }

bool process_is_gone(std::int64_t pid) {
  // Ids of zero or less address process groups in kill, and larger ones would be truncated to
  // pid_t, so neither is reported gone.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::uint64_t open_file_limit(std::uint64_t fallback) {
  rlimit limit{};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<std::uint64_t>(limit.rlim_cur) : fallback;
}

}  // namespace quillbay::posix
