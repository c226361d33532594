// Removing a folder tree for good, safely against a tree that changes
// underneath: every step is relative to an open directory descriptor, no
// symbolic link is ever followed, and no other file system is entered.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "domain/dir_identity.h"

namespace quillbay::posix {

// What a removal left behind, when it could not remove everything.
struct RemovalLeftovers {
  // Folders inside that are the root of another mount (or a bind mount):
  // neither entered nor removed, so the folders holding them stay too.
  std::uint64_t mount_points = 0;
  // Entries the system refused to remove (a permission, an immutable file).
  std::uint64_t refused = 0;
  // The system's description of the first refusal, when there was one.
  std::string first_error;
};

// Why a removal did not start, or what it left behind.
struct RemovalFailure {
  enum class Reason {
    Missing,   // nothing by that name, or it went while being removed (by another removal)
    Replaced,  // the name is not a real folder with the expected identity
    Partial,   // some of the tree was removed; `leftovers` says what stayed
    Other,     // `message` describes the system's refusal
  };
  Reason reason = Reason::Other;
  std::string message;
  RemovalLeftovers leftovers = {};
};

// Removes the folder `name` inside the directory open as `parent_fd`, with
// everything in it, when it is a real folder (not a link) whose device and
// inode are `expected`; otherwise touches nothing. The tree is listed and
// removed by `threads` threads (at least one); each entry's type comes from
// the listing and is looked up only when the listing does not tell. A
// folder that is the root of a mount is left alone with all it holds. When
// anything stays, the folder itself stays and the failure is Partial.
// Safe to call from any thread; holds open at most a few descriptors per
// level of the tree.
[[nodiscard]] std::expected<void, RemovalFailure> remove_tree_at(int parent_fd, const std::string& name,
                                                                 const domain::DirIdentity& expected, unsigned threads);

// How many threads a removal should use on this machine: one per core, at
// least one, at most a few.
unsigned removal_threads();

// Bytes available to an unprivileged user on the file system holding
// `path` (statvfs), or the system's description of the failure.
[[nodiscard]] std::expected<std::uint64_t, std::string> available_bytes(const std::string& path);

}  // namespace quillbay::posix
