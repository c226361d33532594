/*
 * Re-checks a scanned folder just before it is moved, returning its canonical path and current
 * identity, or the refusal message for its record. validate_target checks, in order, the item's
 * flags and category, the path's shape, and that lstat and the recorded identity still agree. It
 * then confirms that a second lstat after canonicalizing sees the same folder, and tests the
 * too-important paths, the kind's rule through check_kind, the protected paths and the source-tree
 * rules. The first failing check decides which message the user sees.
 */
#include "reclaim/validate.h"

#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "domain/paths.h"
#include "domain/places.h"
#include "posix/file_system.h"
#include "posix/stat.h"
#include "scanners/kinds.h"
#include "scanners/source_tree.h"
#include "scanners/toolchains.h"

namespace quillbay::reclaim {
namespace {

using domain::ScanCategory;
using domain::ScanItem;

// Falls back to the path as written when it cannot be resolved, so comparisons still run.
std::string canonical_or_given(const std::string& path) { return posix::canonicalize(path).value_or(path); }

// Device and inode together name one file; either alone can repeat across file systems.
bool same_identity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

using scanners::kinds::KindRule;

// The row that found the item.
std::expected<const KindRule*, std::string> rule_of(const ScanItem& item) {
  const KindRule* rule = scanners::kinds::rule_of_item(item);
  if (!rule) return std::unexpected("Quillbay no longer knows this kind of item; rescan and try again.");
  return rule;
}

// "a Cargo.toml", "a build.gradle or settings.gradle", "Assets and ProjectSettings".
std::string marker_list(const KindRule& rule) {
  std::string list;
  for (std::string_view marker : rule.markers) {
    // A folder marker such as "Assets/" is listed without its slash.
    if (marker.ends_with('/')) marker.remove_suffix(1);
    // With needs_every_marker, the markers are joined by "and" and listed bare; otherwise they are
    // joined by "or" behind a single "a". For example, the marker Cargo.toml gives "a Cargo.toml".
    if (!list.empty()) list += rule.needs_every_marker ? " and " : " or ";
    list += marker;
  }
  return rule.needs_every_marker ? list : "a " + list;
}

// A project kind's folder is still what the project walk recognised: its
// name (or the file it holds) and its project's markers, inside a scan
// folder.
std::expected<void, std::string> check_project_kind(const KindRule& rule, const std::string& canonical,
                                                    const std::vector<std::string>& scan_roots) {
  const auto project = scanners::kinds::project_folder_of(rule, canonical);
  // project_folder_of finds no owning project for this path under the rule, so the rule's own
  // misshapen message is returned.
  if (!project) return std::unexpected(std::string(rule.misshapen));
  if (!scanners::kinds::holds_inside_marker(AT_FDCWD, canonical, rule)) {
    return std::unexpected("The folder no longer holds " + std::string(rule.inside_marker) + "; not removing.");
  }
  if (!scanners::kinds::holds_evidence(AT_FDCWD, canonical, rule.evidence)) {
    return std::unexpected("The folder no longer holds what its build tool writes there; not removing.");
  }
  if (!scanners::kinds::has_project_markers(*project, rule)) {
    return std::unexpected("The owning project no longer has " + marker_list(rule) + "; not removing.");
  }
  if (!posix::is_under_any(canonical, scan_roots)) {
    return std::unexpected("The item is no longer inside a configured scan folder.");
  }
  return {};
}

// A place the user moved elsewhere through a link still exists, and is not
// "/", the home folder or a folder holding it, whose folders are the
// system's or the user's own.
std::expected<void, std::string> check_linked_place(const KindRule& rule, const scanners::kinds::Place& place,
                                                    const std::string& home) {
  const auto resolved = posix::canonicalize(place.path);
  // A place whose link no longer resolves gets the rule's place_missing message.
  if (!resolved) return std::unexpected(std::string(rule.place_missing));
  // Home is canonicalized too, so a home reached through a link still compares equal.
  if (domain::is_too_important_to_move(*resolved, canonical_or_given(home))) {
    return std::unexpected(std::string(domain::kTooImportantMessage));
  }
  return {};
}

// A place kind's folder is still at one of the places its tool uses now.
std::expected<void, std::string> check_place_kind(const KindRule& rule, const std::string& canonical,
                                                  const std::string& home, const domain::ToolEnvironment& tools) {
  const auto places = scanners::kinds::cache_places(rule, home, tools);
  // Only rules with a place_missing message check their places this way; for other rules, a
  // missing place simply fails to match below.
  if (!rule.place_missing.empty()) {
    for (const scanners::kinds::Place& place : places) {
      if (auto checked = check_linked_place(rule, place, home); !checked) return checked;
    }
  }
  // The item must be one of the places' folders; the first match also supplies the evidence its
  // tool keeps there.
  const auto place = std::ranges::find_if(places, [&canonical](const scanners::kinds::Place& candidate) {
    return scanners::kinds::is_place_folder(candidate, canonical);
  });
  if (place == places.end()) return std::unexpected(std::string(rule.misplaced));
  if (!scanners::kinds::holds_evidence(AT_FDCWD, canonical, place->evidence)) {
    return std::unexpected("The folder no longer holds what this tool keeps in its cache; not removing.");
  }
  // A toolchain version that became the default since the scan stays.
  if (const auto chosen = scanners::toolchains::default_reason(rule, canonical)) {
    return std::unexpected("This is now " + *chosen + "; not removing.");
  }
  return {};
}

// The checks of the item's kind, on its canonical path: a project kind's
// or a place kind's, as its category says.
std::expected<void, std::string> check_kind(const ScanItem& item, const std::string& canonical, const std::string& home,
                                            const std::vector<std::string>& scan_roots,
                                            const domain::ToolEnvironment& tools) {
  const auto rule = rule_of(item);
  if (!rule) return std::unexpected(rule.error());
  // Categories found under scan roots get the project checks; the rest, such as tool caches, get
  // the place checks.
  if (domain::is_found_under_scan_roots(item.category)) return check_project_kind(**rule, canonical, scan_roots);
  return check_place_kind(**rule, canonical, home, tools);
}

bool is_protected(const std::string& canonical, const ScanItem& item, const std::string& home,
                  const std::vector<std::string>& scan_roots) {
  // Example: with home /home/u and scan root /home/u/code, the item is refused if it resolves to
  // /, /home/u, /home/u/code or its own project folder.
  std::vector<std::string> protected_paths{"/", home};
  protected_paths.insert(protected_paths.end(), scan_roots.begin(), scan_roots.end());
  if (item.project_path) protected_paths.push_back(*item.project_path);
  for (const std::string& entry : protected_paths) {
    // Each entry is canonicalized before comparison, since canonical is resolved and an entry may
    // be spelled through a link.
    if (domain::paths_equal(canonical_or_given(entry), canonical)) return true;
  }
  return false;
}

}  // namespace

std::expected<ValidatedTarget, std::string> validate_target(const ScanItem& item, const std::string& home,
                                                            const std::vector<std::string>& scan_roots,
                                                            const domain::ToolEnvironment& tools) {
  if (!item.eligible) return std::unexpected("This item is not eligible for reclaim.");
  if (!item.cleanup_supported) return std::unexpected("This item does not support cleanup.");
  // Docker is refused here, and so is any kind whose rule marks it immovable; a missing rule
  // passes through to check_kind's own refusal.
  if (const KindRule* rule = scanners::kinds::rule_of_item(item);
      item.category == ScanCategory::Docker || (rule && !rule->movable)) {
    return std::unexpected("Cleanup is not available for this category yet.");
  }
  const std::string& path = item.path;
  if (!domain::is_absolute_path(path)) return std::unexpected("Path is not absolute.");
  if (domain::has_parent_reference(path)) {
    return std::unexpected("Path contains traversal components.");
  }

  const std::string gone = "The item no longer exists at its original location.";
  // lstat does not follow a final link, so a folder swapped for a link is seen as a link here.
  const auto first_stat = posix::lstat_path(path);
  if (!first_stat) return std::unexpected(gone);
  const struct stat& first = *first_stat;
  if (S_ISLNK(first.st_mode)) {
    return std::unexpected("The path is now a symlink; refusing to follow it.");
  }
  if (!S_ISDIR(first.st_mode)) return std::unexpected("The item is no longer a directory.");
  const auto recorded = domain::recorded_identity(item);
  if (!recorded) return std::unexpected("Item identity is missing; rescan and try again.");
  const auto found = posix::dir_identity(path);
  // Three things must agree: the recorded identity matches what dir_identity finds now, and that
  // identity's device and inode equal the lstat just taken, so both reads saw the same folder.
  if (!found || !domain::is_same_folder(*recorded, *found) || found->dev != posix::device_number(first) ||
      found->ino != static_cast<std::uint64_t>(first.st_ino)) {
    return std::unexpected("The item at this path changed since the scan; not removing.");
  }

  // Canonicalizing follows links in the parents, so the path is read again with lstat and the
  // resolved path is checked to still be the first folder; a swap between the reads is refused.
  const auto canonical = posix::canonicalize(path);
  if (!canonical) return std::unexpected(gone);
  const auto second = posix::lstat_path(path);
  if (!second) return std::unexpected(gone);
  if (S_ISLNK(second->st_mode)) {
    return std::unexpected("The path became a symlink during validation; refusing to continue.");
  }
  const auto resolved = posix::lstat_path(*canonical);
  if (!resolved) return std::unexpected("Could not inspect item: " + posix::error_text(errno));
  if (!same_identity(*resolved, first)) {
    return std::unexpected("The path changed during validation; refusing to continue.");
  }

  if (domain::is_too_important_to_move(*canonical, canonical_or_given(home))) {
    return std::unexpected(std::string(domain::kTooImportantMessage));
  }
  if (auto checked = check_kind(item, *canonical, home, scan_roots, tools); !checked) {
    return std::unexpected(checked.error());
  }
  if (is_protected(*canonical, item, home, scan_roots)) {
    return std::unexpected("Refusing to remove a protected directory.");
  }
  if (domain::paths_equal(*canonical, "/") || !domain::parent_path(*canonical)) {
    return std::unexpected("Refusing to remove a filesystem root.");
  }
  // Last come the rules the scan applied: a folder that became a repository, or that holds a kept
  // folder such as a scan root, is refused.
  if (const auto refusal = scanners::never_an_item(*canonical, scanners::KeptFolders(home, scan_roots))) {
    return std::unexpected(std::string(*refusal));
  }
  return ValidatedTarget{*canonical, *found};
}

}  // namespace quillbay::reclaim
