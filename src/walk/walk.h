// Measuring folder trees in allocated bytes.
//
// Both walks never follow a symbolic link and read the cancel flag before
// each directory is listed. A file counts st_blocks * 512 bytes, a symbolic
// link the length of its target text, a directory's own blocks nothing.
//
// One call may list several directories at once on a few worker threads of
// its own, which it joins before it returns; the result does not depend on
// the number of workers. Folders are opened relative to an open ancestor,
// so no path length limit applies, and the number of open handles per call
// is bounded by a quarter of the process's open-file limit (fewer workers
// when the limit is low).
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
  // The newest modification time, in milliseconds since the epoch, of the
  // entries the walk looked at (files, links and other non-folders; folders
  // are never looked at, to spend no system call on them); 0 when it saw
  // none.
  std::uint64_t newest_mtime_ms = 0;

  bool operator==(const DirSize&) const = default;
};

// Workers per call. Where the metadata is cached, the kernel's work of
// listing and stat dominates and two workers keep two cores busy; where it
// is not, the extra ones keep more disk reads in flight. On two cores eight
// walk a cached tree at most a tenth slower than two, and an uncached one
// in two thirds of their time. A helper starts only for a folder that
// waits for a worker, so a tree without branches is walked on the calling
// thread alone.
inline constexpr unsigned kDefaultWorkers = 8;

// The space the tree at `path` occupies. A file with several hard links
// inside the tree counts once. A starting folder that cannot be listed gives
// 0 bytes and 1 unreadable. When the flag is raised, each worker finishes
// at most the directory it is listing and the call returns the counts so
// far with `cancelled` set.
DirSize dir_size(const std::string& path, const std::atomic<bool>& cancel);
// The same with `workers` threads at most (0 counts as 1).
DirSize dir_size(const std::string& path, const std::atomic<bool>& cancel, unsigned workers);

// The space that removing the tree would give back: a file with two or more
// hard links counts once when the walk met every one of its links inside
// the tree, and nothing when a link lies outside (or could not be reached);
// failures are skipped silently.
std::uint64_t exclusive_dir_bytes(const std::string& path, const std::atomic<bool>& cancel);
std::uint64_t exclusive_dir_bytes(const std::string& path, const std::atomic<bool>& cancel, unsigned workers);
// The same measure with the newest time seen; `unreadable` is always 0.
DirSize exclusive_dir_size(const std::string& path, const std::atomic<bool>& cancel);

}  // namespace quillbay::walk
