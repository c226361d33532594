// Builders for trees that ordinary path-based calls cannot make or remove:
// chains deeper than PATH_MAX allows to name, and special files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbay::testing {

// Creates `depth` nested folders named `name` inside the existing folder
// `parent` (working through descriptors, so the full path may exceed
// PATH_MAX), and in the innermost one a file `file_name` of `file_bytes`
// bytes. Returns the length in bytes of the file's full path.
std::size_t make_folder_chain(const std::string& parent, std::string_view name, std::size_t depth,
                              std::string_view file_name, std::size_t file_bytes);

// Removes the folder `path` and everything below it, however deep, without
// following symbolic links. Missing is fine.
void remove_tree(const std::string& path);

// A named pipe and a bound Unix socket at `path`.
void make_fifo(const std::string& path);
void make_socket(const std::string& path);

}  // namespace quillbay::testing
