// The few file-system facts the core asks the system for: the identity of a
// folder, canonical paths, and the text of a system error.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "domain/dir_identity.h"

namespace quillbay::posix {

// The identity of the folder `name` names relative to the open folder
// `dir_fd` (or the working folder for AT_FDCWD), not following a final
// symbolic link; nothing when it is missing or not a folder. The one place
// that asks the system for the stamp.
std::optional<domain::DirIdentity> dir_identity_at(int dir_fd, const std::string& name);

// dir_identity_at for a path: a symbolic link to a folder gives nothing.
std::optional<domain::DirIdentity> dir_identity(const std::string& path);

// The path with every symbolic link, `.` and `..` resolved (realpath); the
// system's description of the failure otherwise.
[[nodiscard]] std::expected<std::string, std::string> canonicalize(const std::string& path);

// Whether `path` lies inside (or equals) one of `roots`, comparing
// canonical forms where they can be had and the given forms otherwise.
bool is_under_any(const std::string& path, const std::vector<std::string>& roots);

// Each path's canonical form where it can be had, else the path as given:
// for many paths against the same roots, resolved once (outside a lock).
std::vector<std::string> canonical_or_given(const std::vector<std::string>& paths);

// The system's description of an errno value, for example "No such file or
// directory".
std::string error_text(int error_number);

}  // namespace quillbay::posix
