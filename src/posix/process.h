// Asking about other processes.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace quillbay::posix {

// Whether no process `pid` exists any more (kill(pid, 0) says ESRCH); false
// for a process alive, one we may not signal, or a pid of 0 or less.
bool process_is_gone(pid_t pid);

// This process's id.
pid_t current_process_id();

// This process's soft limit of open files; `fallback` when it cannot be read.
std::uint64_t open_file_limit(std::uint64_t fallback);

}  // namespace quillbay::posix
