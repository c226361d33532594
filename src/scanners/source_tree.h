// The rule every item obeys, whatever recognised it: Quillbay never offers
// or moves a folder that holds a project's own files, the home folder, a
// scan folder or a system folder. The scan asks it before it offers an
// item, and the re-check before a move asks it again, so both give the
// same answer for the same folder.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay::scanners {

inline constexpr std::string_view kSourceTreeMessage = "This folder holds a project's own files; not removing.";
inline constexpr std::string_view kHoldsKeptFolderMessage =
    "This folder is or holds your home folder, a scan folder or a system folder; not removing.";
inline constexpr std::string_view kCannotCheckMessage =
    "This folder could not be read to make sure it holds no project files; not removing.";

// The folders an item may never be nor hold: the home folder and the scan
// folders, each as given and in canonical form (when it can be had).
class KeptFolders {
 public:
  KeptFolders(std::string_view home, std::span<const std::string> scan_roots);

  // Whether `path` (absolute, as given or canonical) is "/", a folder
  // directly in it, a system folder, or is or holds one of the folders.
  bool is_or_holds_one(std::string_view path) const;

 private:
  std::vector<std::string> folders_;
};

// Whether the open folder holds, directly inside it, a version-control
// folder (.git, .hg, .svn, ...; a .git file of a work tree counts too) or a
// build file that marks a source tree (CMakeLists.txt, Cargo.toml,
// pyproject.toml, *.csproj, ...), of any type but a folder for the latter.
// A package.json alone is no such mark: outputs like .next hold one.
// Nothing when the folder could not be listed (wholly, or up to a mark).
std::optional<bool> holds_source_tree_mark(int folder_fd);

// Nothing when the folder at `path` (open as `folder_fd`) may be an item;
// otherwise the user's message why not.
std::optional<std::string_view> never_an_item(int folder_fd, std::string_view path, const KeptFolders& kept);

// The same for a folder known by its path only; it is opened without
// following a final link (a link is never an item).
std::optional<std::string_view> never_an_item(const std::string& path, const KeptFolders& kept);

}  // namespace quillbay::scanners
