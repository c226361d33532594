// Listing a directory in large batches, for the walks and the scanners.
#pragma once

#include <dirent.h>

#include <unistd.h>

#include <cstddef>
#include <span>

namespace quillbay::posix {

// A buffer of this size takes about a thousand entries of a typical folder,
// so most folders are listed with one call.
inline constexpr std::size_t kListingBufferBytes = 64 * 1024;

// Calls visit(name, type) for every entry of the open directory `fd` but
// "." and "..", in the order the file system returns them; `type` is the
// entry's DT_ value, DT_UNKNOWN when the file system does not tell. `buffer`
// must be aligned as memory from new is. Returns false when reading failed
// part-way; the entries read before the failure have been visited.
template <typename Visit>
bool list_directory(int fd, std::span<char> buffer, Visit&& visit) {
  for (;;) {
    const ssize_t filled = ::getdents64(fd, buffer.data(), buffer.size());
    if (filled == 0) return true;
    if (filled < 0) return false;
    for (ssize_t offset = 0; offset < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      visit(name, entry->d_type);
    }
  }
}

}  // namespace quillbay::posix
