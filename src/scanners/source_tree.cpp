/*
 * Decides whether a folder may ever become an item in two steps. First a check on the path alone
 * against the kept folders and the system folders, then a listing of the folder's direct entries
 * looking for a version-control name or a build file. KeptFolders is built once from the home
 * folder and the scan roots and then asked per path. A folder that cannot be opened, or whose
 * listing fails before a mark is found, is refused with the cannot-check message rather than
 * allowed.
 */
#include "scanners/source_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "domain/paths.h"
#include "posix/file_system.h"
#include "posix/listing.h"
#include "posix/open.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"

namespace quillbay::scanners {
namespace {

// Version-control folders (and the .git file of a linked work tree, the
// checkout file of Fossil): any entry of these names marks a source tree.
constexpr std::array<std::string_view, 11> kVersionControlNames = {
    ".git", ".hg", ".svn", ".bzr", "_darcs", ".jj", ".sl", ".pijul", "CVS", ".fslckout", "_FOSSIL_"};

// Files a person writes to describe how a project is built. No tool writes
// one into its output or cache folders, so a folder holding one is a
// source tree. "*.x" stands for any name ending in ".x".
constexpr std::array<std::string_view, 33> kSourceBuildFiles = {"CMakeLists.txt",  "meson.build",
                                                                "configure.ac",    "Makefile.am",
                                                                "Cargo.toml",      "pyproject.toml",
                                                                "setup.py",        "setup.cfg",
                                                                "go.mod",          "pom.xml",
                                                                "build.gradle",    "build.gradle.kts",
                                                                "settings.gradle", "settings.gradle.kts",
                                                                "build.sbt",       "build.zig",
                                                                "Package.swift",   "mix.exs",
                                                                "rebar.config",    "stack.yaml",
                                                                "cabal.project",   "pubspec.yaml",
                                                                "project.godot",   "Gemfile",
                                                                "composer.json",   "WORKSPACE",
                                                                "MODULE.bazel",    "BUILD.bazel",
                                                                "*.csproj",        "*.fsproj",
                                                                "*.vbproj",        "*.sln",
                                                                "*.cabal"};

// Folders that belong to the system; nothing in them is a user's artefact.
constexpr std::array<std::string_view, 14> kSystemFolders = {"/bin",   "/boot",  "/dev",    "/etc",    "/lib",
                                                             "/lib32", "/lib64", "/libx32", "/proc",   "/run",
                                                             "/sbin",  "/sys",   "/usr",    "/var/lib"};

// A pattern starting with '*' matches by suffix, and the name must be longer than the suffix:
// "App.csproj" matches "*.csproj" but a bare ".csproj" does not.
bool matches_build_file(std::string_view name) {
  return std::ranges::any_of(kSourceBuildFiles, [name](std::string_view pattern) {
    if (!pattern.starts_with('*')) return name == pattern;
    pattern.remove_prefix(1);
    return name.size() > pattern.size() && name.ends_with(pattern);
  });
}

// The type from the listing is used when it is known, so a link (DT_LNK) never counts as a folder;
// only DT_UNKNOWN costs a stat_at, and a failed stat counts as not a folder.
bool is_folder(int folder_fd, const char* name, unsigned char type) {
  if (type != DT_UNKNOWN) return type == DT_DIR;
  const auto st = posix::stat_at(folder_fd, name);
  return st && S_ISDIR(st->st_mode);
}

// Paths of at most two components by domain::path_components count as system, which the tests
// expect for "/" and "/opt". Beyond that only paths within the listed folders count, so /var/lib
// does but the rest of /var does not.
bool is_system_folder(std::string_view path) {
  if (domain::path_components(path).size() <= 2) return true;
  return std::ranges::any_of(kSystemFolders,
                             [path](std::string_view system) { return domain::path_is_within(path, system); });
}

}  // namespace

KeptFolders::KeptFolders(std::string_view home, std::span<const std::string> scan_roots) {
  // Empty entries are skipped, and a canonical form is added only when it differs. A root given
  // through a link is thus matched both as given and as its target; if canonicalizing fails, only
  // the given form is kept.
  const auto keep = [this](const std::string& folder) {
    if (folder.empty()) return;
    folders_.push_back(folder);
    if (auto canonical = posix::canonicalize(folder); canonical && *canonical != folder) {
      folders_.push_back(std::move(*canonical));
    }
  };
  keep(std::string(home));
  for (const std::string& root : scan_roots) keep(root);
}

bool KeptFolders::is_or_holds_one(std::string_view path) const {
  if (is_system_folder(path)) return true;
  // The arguments run the other way from the system check: here the kept folder must lie within
  // path. So path is refused when it is or holds a kept folder, while folders inside one pass.
  return std::ranges::any_of(folders_, [path](const std::string& kept) { return domain::path_is_within(kept, path); });
}

std::optional<bool> holds_source_tree_mark(int folder_fd) {
  // The listing gets its own descriptor, opened as "." relative to folder_fd; if that open fails
  // the answer is nothing.
  const posix::UniqueFd listing = posix::open_at(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!listing) return std::nullopt;
  const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
  bool found = false;
  const bool complete = posix::list_directory(
      listing.get(), {buffer.get(), posix::kListingBufferBytes}, [&](const char* name, unsigned char type) {
        if (found) return;
        const std::string_view text = name;
        // Version-control names count whatever their type, so the .git file of a linked work tree
        // marks the tree. Build-file names count only when the entry is not a folder, so a folder
        // named go.mod does not.
        found = std::ranges::find(kVersionControlNames, text) != kVersionControlNames.end() ||
                (matches_build_file(text) && !is_folder(listing.get(), name, type));
      });
  // A mark found before a listing error still counts; only a listing that failed without finding
  // one gives nothing.
  if (!found && !complete) return std::nullopt;
  return found;
}

std::optional<std::string_view> never_an_item(int folder_fd, std::string_view path, const KeptFolders& kept) {
  // The path check needs no I/O, so it runs before the folder is listed.
  if (kept.is_or_holds_one(path)) return kHoldsKeptFolderMessage;
  const auto marked = holds_source_tree_mark(folder_fd);
  if (!marked) return kCannotCheckMessage;
  if (*marked) return kSourceTreeMessage;
  return std::nullopt;
}

std::optional<std::string_view> never_an_item(const std::string& path, const KeptFolders& kept) {
  // O_NOFOLLOW makes a final link fail to open and O_DIRECTORY makes a non-folder fail; both end
  // in the cannot-check message.
  const posix::UniqueFd folder = posix::open_path(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!folder) return kCannotCheckMessage;
  return never_an_item(folder.get(), path, kept);
}

}  // namespace quillbay::scanners
