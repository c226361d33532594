// Component-wise path handling.
//
// Paths are compared by their components: repeated separators count as one,
// a trailing separator is ignored, a `.` component is dropped, `..` is kept
// and case matters. So "/a//b/" equals "/a/b", and "/a/bc" is not inside
// "/a/b". std::filesystem::path is not used for this because it keeps `.`
// and tells "/a/b/" from "/a/b".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay::domain {

// The components of `path`; an absolute path starts with the component "/".
std::vector<std::string_view> path_components(std::string_view path);

bool is_absolute_path(std::string_view path);
bool paths_equal(std::string_view a, std::string_view b);

// Whether `path` equals `root` or lies below it.
bool path_is_within(std::string_view path, std::string_view root);

// Whether a component of the path is `..` (`.` components are dropped first).
bool has_parent_reference(std::string_view path);

// `base` joined with `name` by one separator.
std::string join_path(std::string_view base, std::string_view name);

// The last component ("" for "/"), and the path without it (nothing for "/"
// or a path of one relative component).
std::string_view last_component(std::string_view path);
std::optional<std::string> parent_path(std::string_view path);

// Whether the canonical path lies inside (or equals) one of the canonical
// roots (posix::canonical_or_given resolves them).
bool is_within_any(std::string_view canonical_path, const std::vector<std::string>& canonical_roots);

}  // namespace quillbay::domain
