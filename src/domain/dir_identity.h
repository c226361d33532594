// What tells one folder from another, and when two identities name the same
// folder. Asking the system for an identity is posix::dir_identity's job.
#pragma once

#include <cstdint>
#include <optional>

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

}  // namespace quillbay::domain
