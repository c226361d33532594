// Reading and writing whole files through descriptors, with EINTR retried
// and every descriptor owned, so no failure path leaks one.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "posix/unique_fd.h"

namespace quillbay::posix {

// The whole content of an open descriptor, read to its end. Fails with the
// errno value of a read error, or EFBIG when there are more than
// `max_bytes` (only that much more is ever read).
[[nodiscard]] std::expected<std::string, int> read_all(int fd, std::size_t max_bytes);

// Reads from the open descriptor until `buffer` is full or the file ends,
// retrying EINTR; the number of bytes read, or the errno value.
[[nodiscard]] std::expected<std::size_t, int> read_up_to(int fd, std::span<char> buffer);

// The target of the symbolic link at `path` (readlink); nothing when it is
// not a link, cannot be read, or is longer than a path may be.
std::optional<std::string> read_link(const std::string& path);

// Writes every byte of `bytes`; fails with the errno value.
[[nodiscard]] std::expected<void, int> write_all(int fd, std::string_view bytes);

// Creates `path` as a new file (never through an existing name or link),
// writes `bytes`, flushes them to stable storage and closes it. On any
// failure the new file is removed again and the errno value is returned.
[[nodiscard]] std::expected<void, int> write_new_file_durably(const std::string& path, std::string_view bytes);

// Whether the entry `name` of the open directory `dir_fd`, listed with the
// DT_ value `type`, is a directory itself (a link to one is not), asking the
// file system when the listing does not say; nothing when neither can.
std::optional<bool> entry_is_directory(int dir_fd, const char* name, unsigned char type);

// Opens the folder at the absolute `path` (O_PATH) by walking from "/" one
// component at a time without following any link, so that the descriptor
// names the folder reached through real folders only, whatever the path
// means later. Fails with ELOOP when a component is a symbolic link, ENOENT
// or ENOTDIR when one is missing or not a folder, EINVAL for a "..", or
// another errno value.
[[nodiscard]] std::expected<UniqueFd, int> open_folder_without_links(const std::string& path);

// Removes the file `path` (unlink); the errno value on failure.
[[nodiscard]] std::expected<void, int> remove_file(const std::string& path);

// Renames `from` to `to`, replacing what `to` names (rename); the errno
// value on failure.
[[nodiscard]] std::expected<void, int> rename_replacing(const std::string& from, const std::string& to);

// Renames `from` to `to` only when nothing is named `to` (renameat2 with
// RENAME_NOREPLACE); the errno value on failure.
[[nodiscard]] std::expected<void, int> rename_not_replacing(const std::string& from, const std::string& to);

// Flushes the directory's entries (after a rename into it); errors ignored.
void sync_directory(const std::string& directory);

}  // namespace quillbay::posix
