// The Trash folders Quillbay moves folders to and their entries, opened by
// what a path says: shared by the move, putting back, deleting for good and
// finding an entry again.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "domain/dir_identity.h"
#include "posix/unique_fd.h"

namespace quillbay::platform {

// Whether the folder facts describe a real folder (lstat: not a link) owned
// by this user, as every per-user folder of a Trash must be.
bool is_users_folder(const struct stat& st);

// Whether the facts describe a real sticky folder, as the shared <top>/.Trash
// of a volume must be for anyone's files to be safe in it.
bool is_shared_trash(const struct stat& st);

// The top of the file system that holds the existing folder `path` (device
// `dev`): its highest ancestor on that device.
std::string mount_root(std::string path, dev_t dev);

// A Trash folder we move folders to, opened: its files/ and info/ folders,
// and the folder its records' relative paths start from (empty for the home
// Trash, whose records hold full paths).
struct TrashFolder {
  posix::UniqueFd files;
  posix::UniqueFd info;
  std::string top;
};

// Opens `folder` (the one holding files/ and info/) when it is a Trash the
// freedesktop.org Trash rules let us use: the home Trash
// (<user_data_dir>/Trash), or at the top of a volume reached through real
// folders only, <top>/.Trash-<uid> or <top>/.Trash/<uid> under a real sticky
// .Trash. The per-user folder of a volume, files/ and info/ must be real
// folders owned by this user. Otherwise the reason, for example
// "/p/.Trash-1000 is not at the top of a volume".
[[nodiscard]] std::expected<TrashFolder, std::string> open_trash_folder(const std::string& folder,
                                                                        const std::string& user_data_dir);

// open_trash_folder for the Trash folder whose files/ holds `entry`
// directly; the reason when `entry` lies anywhere else.
[[nodiscard]] std::expected<TrashFolder, std::string> trash_folder_of(const std::string& entry,
                                                                      const std::string& user_data_dir);

// An entry of a Trash we move folders to, opened: its Trash folder, its name
// in files/, and the identity of the folder found there.
struct OpenEntry {
  posix::UniqueFd files;
  posix::UniqueFd info;
  std::string name;
  std::string top;
  domain::DirIdentity identity;
};

// Opens `entry` when it is a real folder directly inside the files/ folder
// of a Trash trash_folder_of accepts, and the folder `expected` when that
// is given (see domain::is_same_folder); nothing otherwise.
std::optional<OpenEntry> open_entry(const std::string& entry, const std::string& user_data_dir,
                                    const std::optional<domain::DirIdentity>& expected);

// Whether the Trash's record of the entry names `original_path`. The record
// is read only when it is a regular file of bounded size: a FIFO in its
// place must not stall the read.
bool names_original(const OpenEntry& entry, const std::string& original_path);

// The original path a .trashinfo record's text gives, in full (a relative
// Path= is taken from `top`); nothing when the text is no usable record.
std::optional<std::string> original_in_record(std::string_view text, const std::string& top);

}  // namespace quillbay::platform
