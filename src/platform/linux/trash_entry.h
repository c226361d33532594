// An entry of a Trash Quillbay moves folders to, opened by what its path
// says: shared by putting back and deleting for good.
#pragma once

#include <optional>
#include <string>

#include "domain/dir_identity.h"
#include "posix/unique_fd.h"

namespace quillbay::platform {

// An entry of a Trash we move folders to, opened: its files/ and info/
// folders, its name there, the folder its record's relative paths start
// from (empty for the home Trash, whose records hold full paths), and the
// identity of the folder found there.
struct OpenEntry {
  posix::UniqueFd files;
  posix::UniqueFd info;
  std::string name;
  std::string top;
  domain::DirIdentity identity;
};

// Opens `entry` when it is a real folder directly inside the files/ folder
// of the home Trash (<user_data_dir>/Trash) or a volume Trash, and the
// folder `expected` when that is given (see domain::is_same_folder);
// nothing otherwise.
std::optional<OpenEntry> open_entry(const std::string& entry, const std::string& user_data_dir,
                                    const std::optional<domain::DirIdentity>& expected);

// Whether the Trash's record of the entry names `original_path`. The record
// is read only when it is a regular file of bounded size: a FIFO in its
// place must not stall the read.
bool names_original(const OpenEntry& entry, const std::string& original_path);

}  // namespace quillbay::platform
