// Processes by id: this one's, and whether another still runs, for files
// that name the process that wrote them; and this process's limits.
#pragma once

#include <cstdint>

namespace quillbay::posix {

// The id of this process.
std::int64_t current_process_id();

// Whether no process with id `pid` exists now. A process that exists but
// may not be signalled still counts, and so does an id no process can have
// (0 or less, or beyond the system's range): only a sure answer says gone.
bool process_is_gone(std::int64_t pid);

// This process's soft limit of open files; `fallback` when it cannot be read.
std::uint64_t open_file_limit(std::uint64_t fallback);

}  // namespace quillbay::posix
