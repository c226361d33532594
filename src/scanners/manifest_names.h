// Project names as the project's own manifest gives them, read cheaply:
// package.json's "name", Cargo.toml's [package] name and pyproject.toml's
// [project] name. Only a plain one-line `name = "..."` is understood in the
// TOML files; anything else gives nothing and the caller falls back to the
// folder's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbay::scanners {

// The "name" of the package.json in the open folder when it is a string
// with something other than white space in it, exactly as written.
std::optional<std::string> package_json_name(int folder_fd);

// The name from the first manifest of the open folder that gives one:
// package.json, Cargo.toml, then pyproject.toml.
std::optional<std::string> manifest_name(int folder_fd);

// The `name` of section `[section]` in TOML text, when it is a plain
// quoted text without escapes that is valid UTF-8 and not blank.
std::optional<std::string> toml_section_name(std::string_view text, std::string_view section);

// The same for `key` of `[section]`, or of the top level for an empty
// `section`.
std::optional<std::string> toml_value(std::string_view text, std::string_view section, std::string_view key);

// The content of the regular file `name` in the open folder (not through a
// link, never waiting on a pipe), when it can be read whole.
std::optional<std::string> read_small_file(int folder_fd, const char* name);

// The fallback display name of a project folder: its last path component
// as text (invalid UTF-8 replaced by U+FFFD), or the whole path when it has
// none (as "/" has not).
std::string read_project_name(std::string_view project_path);

}  // namespace quillbay::scanners
