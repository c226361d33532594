// Measuring folder trees in allocated bytes.
//
// Both walks are iterative (an explicit stack), never follow a symbolic
// link, and read the cancel flag before each directory is listed. A file
// counts st_blocks * 512 bytes, a symbolic link the length of its target
// text, a directory's own blocks nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quillbay::walk {

struct DirSize {
  std::uint64_t bytes = 0;
  // Directories that could not be listed, listing errors, entries whose type
  // could not be determined and non-link entries whose metadata failed.
  std::uint64_t unreadable = 0;
  bool cancelled = false;

  bool operator==(const DirSize&) const = default;
};

// The space the tree at `path` occupies. A file with several hard links
// inside the tree counts once. A starting folder that cannot be listed gives
// 0 bytes and 1 unreadable.
DirSize dir_size(const std::string& path, const std::atomic<bool>& cancel);

// The space that removing the tree would give back: files with two or more
// hard links count nothing, failures are skipped silently.
std::uint64_t exclusive_dir_bytes(const std::string& path, const std::atomic<bool>& cancel);

}  // namespace quillbay::walk
