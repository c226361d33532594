// A folder's modification time, read and set through one open descriptor,
// so that a time set back lands on the very folder it was read from even if
// a path to it changes meanwhile.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "posix/unique_fd.h"

namespace quillbay::posix {

// One folder held open for its modification time (nanoseconds since the
// epoch). Not thread-safe; cheap to move.
class FolderTime {
 public:
  // Opens the folder at `path`, refusing a symbolic link as its last
  // component and anything that is not a folder; the system's message
  // otherwise.
  [[nodiscard]] static std::expected<FolderTime, std::string> open(const std::string& path);

  // The folder's modification time now; the system's message when it
  // cannot be read, or is before the epoch.
  [[nodiscard]] std::expected<std::uint64_t, std::string> modified_ns() const;

  // Sets the modification time, leaving the access time as it is. Needs the
  // folder's owner (or privilege), as the system does.
  [[nodiscard]] std::expected<void, std::string> set_modified_ns(std::uint64_t ns) const;

 private:
  explicit FolderTime(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace quillbay::posix
