#include "scanners/project_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "domain/paths.h"
#include "domain/text.h"
#include "posix/file_io.h"
#include "posix/file_system.h"
#include "posix/listing.h"
#include "posix/open.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"
#include "scanners/build_outputs.h"
#include "scanners/gathered.h"
#include "scanners/manifest_names.h"
#include "scanners/measured_item.h"
#include "scanners/source_tree.h"
#include "scanners/toolchains.h"
#include "walk/walk.h"

namespace quillbay::scanners::project_walk {
namespace {

constexpr std::array<std::string_view, 11> kPrunedNames = {"node_modules",    "dist",   "Pods",   "out",     "build",
                                                           "vendor",          ".Trash", "target", "Library", "coverage",
                                                           "bower_components"};

// Tried in this order; the first regular file decides.
constexpr std::array<std::string_view, 5> kLockfiles = {"package-lock.json", "yarn.lock", "pnpm-lock.yaml", "bun.lockb",
                                                        "bun.lock"};

// Besides the project folder itself, the entries whose times say when the
// project was last worked on.
constexpr std::array<std::string_view, 7> kActivityEntries = {
    "package.json", "src", "package-lock.json", "yarn.lock", "pnpm-lock.yaml", "bun.lockb", "bun.lock"};

// Folders at this depth are still tested as projects, but never listed.
constexpr int kMaxListedDepth = 15;

struct JsProject {
  std::optional<std::uint64_t> last_modified;
  std::string name;
  std::string project_path;
  std::string node_modules_path;
  bool has_lockfile = false;
};

using Fd = posix::UniqueFd;

bool is_project(int folder_fd) {
  const auto modules = posix::stat_at(folder_fd, "node_modules");
  if (!modules || !S_ISDIR(modules->st_mode)) return false;
  const auto manifest = posix::stat_at(folder_fd, "package.json");
  return manifest && S_ISREG(manifest->st_mode);
}

bool has_lockfile(int folder_fd) {
  return std::ranges::any_of(kLockfiles, [folder_fd](std::string_view name) {
    const auto st = posix::stat_at(folder_fd, std::string(name).c_str(), /*follow_link=*/true);
    return st && S_ISREG(st->st_mode);
  });
}

// The latest modification time among the folder and its activity entries,
// each taken without following links.
std::optional<std::uint64_t> activity_time(int folder_fd) {
  std::optional<std::uint64_t> latest;
  const auto consider = [&latest](const struct stat& st) {
    const auto ms = posix::mtime_ms(st);
    if (ms && (!latest || *ms > *latest)) latest = ms;
  };
  if (const auto st = posix::stat_fd(folder_fd)) consider(*st);
  for (const std::string_view name : kActivityEntries) {
    if (const auto st = posix::stat_at(folder_fd, std::string(name).c_str())) consider(*st);
  }
  return latest;
}

JsProject describe_project(int folder_fd, const std::string& folder) {
  JsProject project;
  project.has_lockfile = has_lockfile(folder_fd);
  project.name = package_json_name(folder_fd).value_or(read_project_name(folder));
  project.last_modified = activity_time(folder_fd);
  project.project_path = folder;
  project.node_modules_path = domain::join_path(folder, "node_modules");
  return project;
}

bool is_pruned(std::string_view name) {
  return name.starts_with('.') || std::ranges::find(kPrunedNames, name) != kPrunedNames.end();
}

// Opens the folder once, never through a link, so that every look-up is
// about this very folder even if its path changes meanwhile: for listing
// when it is to be listed, or else (and when it can be entered but not
// listed) only for the project test.
Fd open_folder(const std::string& folder, bool to_list) {
  if (to_list) {
    Fd listing = posix::open_path(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (listing) return listing;
  }
  return posix::open_path(folder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What the walk found, in walk order.
using Found = std::variant<JsProject, FoundBuildOutput>;

// What the walk looks for, and the folders no item may be or hold; it
// notes the files that pin a toolchain version on the way.
struct Search {
  const kinds::Selection& selection;
  const KeptFolders& kept;
  std::vector<std::string>& pin_files;
};

// The subfolders of one listed folder that build-output rules may claim,
// given the folder's markers: those pushed for walking (from `first_child`
// on) and the pruned ones whose names a rule uses. Claimed folders are
// taken off the stack, so a build output is never descended into.
// Whether the subfolder `name` of the open folder may be offered at all.
bool may_offer(int folder_fd, const std::string& path, std::string_view name, const KeptFolders& kept) {
  const Fd inner =
      posix::open_at(folder_fd, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return inner && !never_an_item(inner.get(), path, kept);
}

void claim_build_outputs(int folder_fd, const std::string& folder, const kinds::MarkerSet& markers,
                         const std::vector<std::string>& pruned_candidates, const Search& search,
                         std::vector<std::pair<std::string, int>>& stack, std::size_t first_child,
                         std::vector<Found>& found) {
  const auto claim = [&](std::string_view name) {
    for (const kinds::KindRule* rule : kinds::build_output_rules(markers, name, search.selection)) {
      bool claimed = false;
      for (const std::string& relative : kinds::inner_folders(folder_fd, name, *rule)) {
        if (!kinds::holds_inside_marker(folder_fd, relative, *rule) ||
            !kinds::holds_evidence(folder_fd, relative, rule->evidence)) {
          continue;
        }
        std::string path = domain::join_path(folder, relative);
        if (!may_offer(folder_fd, path, relative, search.kept)) {
          // A folder that is no output keeps being walked like any other.
          if (rule->inner.empty()) return false;
          continue;
        }
        found.emplace_back(FoundBuildOutput{rule, std::move(path), folder});
        claimed = true;
      }
      if (claimed) return true;
    }
    return false;
  };
  if (!markers.empty()) {
    const auto kept = std::remove_if(stack.begin() + static_cast<std::ptrdiff_t>(first_child), stack.end(),
                                     [&](const auto& child) { return claim(domain::last_component(child.first)); });
    stack.erase(kept, stack.end());
  }
  for (const std::string& name : pruned_candidates) claim(name);
}

// The first selected rule that recognises a folder by what it holds
// itself, given its listing's markers.
const kinds::KindRule* own_rule(int folder_fd, const kinds::MarkerSet& markers, const kinds::Selection& selection) {
  for (const kinds::KindRule* rule : kinds::any_folder_rules(markers, selection)) {
    if (kinds::holds_inside_marker(folder_fd, ".", *rule) && kinds::holds_evidence(folder_fd, ".", rule->evidence)) {
      return rule;
    }
  }
  return nullptr;
}

std::vector<Found> find_projects(const std::string& root, const std::atomic<bool>& cancel, const Search& search) {
  std::vector<Found> found;
  std::vector<std::pair<std::string, int>> stack{{root, 0}};
  std::vector<std::string> pruned_candidates;
  const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
  while (!stack.empty()) {
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    // A cancelled walk measures nothing, not even the projects already found.
    if (cancel.load(std::memory_order_relaxed)) return {};

    const Fd folder_fd = open_folder(folder, depth <= kMaxListedDepth);
    if (!folder_fd) continue;
    if (is_project(folder_fd.get()) &&
        may_offer(folder_fd.get(), domain::join_path(folder, "node_modules"), "node_modules", search.kept)) {
      found.emplace_back(describe_project(folder_fd.get(), folder));
    }
    if (depth > kMaxListedDepth) continue;

    // An error ends the listing; what was read so far is kept. A folder
    // opened only for the project test cannot be listed at all. Build-output
    // markers come from the same listing, at no extra system call.
    const std::size_t first_child = stack.size();
    kinds::MarkerSet markers;
    pruned_candidates.clear();
    posix::list_directory(folder_fd.get(), {buffer.get(), posix::kListingBufferBytes},
                          [&](const char* name, unsigned char type) {
                            const auto entry_type = kinds::listed_entry_type(folder_fd.get(), name, type);
                            if (!entry_type) return;
                            kinds::note_marker(markers, name, *entry_type);
                            if (*entry_type == kinds::EntryType::RegularFile && toolchains::is_pin_file_name(name)) {
                              search.pin_files.push_back(domain::join_path(folder, name));
                            }
                            if (*entry_type != kinds::EntryType::Folder) return;
                            if (is_pruned(domain::to_text_lossy(name))) {
                              if (kinds::is_build_output_name(name)) pruned_candidates.emplace_back(name);
                              return;
                            }
                            stack.emplace_back(domain::join_path(folder, name), depth + 1);
                          });
    // A folder that is a build output itself (a CMake build folder, a
    // virtual environment) is kept whole; the scan root never is one, nor
    // a project's own folder (an in-source build, `python -m venv .`).
    if (depth > 0) {
      if (const kinds::KindRule* rule = own_rule(folder_fd.get(), markers, search.selection);
          rule && !never_an_item(folder_fd.get(), folder, search.kept)) {
        stack.resize(first_child);
        found.emplace_back(FoundBuildOutput{rule, folder, domain::parent_path(folder).value_or(folder)});
        continue;
      }
    }
    claim_build_outputs(folder_fd.get(), folder, markers, pruned_candidates, search, stack, first_child, found);
  }
  return found;
}

domain::ScanItem make_item(JsProject project, const walk::DirSize& size,
                           const std::optional<domain::DirIdentity>& identity) {
  const kinds::KindRule& rule = *kinds::category_rule(domain::ScanCategory::NodeModules);
  domain::ScanItem item = measured_item(
      rule, rule.category,
      {std::move(project.node_modules_path), std::move(project.name), size, identity, project.last_modified});
  item.project_path = std::move(project.project_path);
  if (!project.has_lockfile) item.regenerate_hint = std::string(rule.hint_without_lockfile);
  item.has_lockfile = project.has_lockfile;
  return item;
}

}  // namespace

ScannerOutput scan_items(const std::string& root, const std::atomic<bool>& cancel, ProgressContext& progress,
                         const kinds::Selection& selection, const KeptFolders& kept) {
  ScannerOutput output;
  std::vector<MeasuredPart> gathered;
  for (Found& next : find_projects(root, cancel, Search{selection, kept, output.pin_files})) {
    if (cancel.load(std::memory_order_relaxed)) break;
    const std::string& path = std::holds_alternative<JsProject>(next) ? std::get<JsProject>(next).node_modules_path
                                                                      : std::get<FoundBuildOutput>(next).path;
    if (!domain::is_valid_utf8(path)) {
      ++output.unreadable;
      continue;
    }
    const walk::DirSize size = walk::dir_size(path, cancel);
    if (size.cancelled) break;
    const auto identity = posix::dir_identity(path);
    output.unreadable += size.unreadable;
    if (auto* found = std::get_if<FoundBuildOutput>(&next); found && !found->rule->gathered_by.empty()) {
      gathered.push_back({std::move(*found), size, identity});
      continue;
    }
    domain::ScanItem item = std::holds_alternative<JsProject>(next)
                                ? make_item(std::move(std::get<JsProject>(next)), size, identity)
                                : build_output_item(std::move(std::get<FoundBuildOutput>(next)), size, identity);
    progress.count_item(kJavaScriptPhase, item);
    output.items.push_back(std::move(item));
  }
  // A cancelled walk may have seen only some folders of a project.
  if (cancel.load(std::memory_order_relaxed)) return output;
  for (domain::ScanItem& item : gather_parts(std::move(gathered), root)) {
    progress.count_item(kJavaScriptPhase, item);
    output.items.push_back(std::move(item));
  }
  return output;
}

}  // namespace quillbay::scanners::project_walk
