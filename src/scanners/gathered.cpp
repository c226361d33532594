/*
 * Turns many measured folders of a gathered kind into one item per project. gather_parts asks
 * project_of for each part's project folder and buckets parts by rule and project, in the order
 * the pairs first appear. project_item then folds each bucket into a parent item whose children
 * are the parts' own items. Parts of two rules never share an item.
 */
#include "scanners/gathered.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

#include "domain/paths.h"
#include "posix/stat.h"

namespace quillbay::scanners {
namespace {

bool holds_regular_file(const std::string& folder, std::string_view name) {
  const auto st = posix::lstat_path(domain::join_path(folder, name));
  return st && S_ISREG(st->st_mode);
}

// Climbs from the folder's parent while within root. It returns the first folder holding a
// gathered_by file, otherwise the last folder passed below root. Example: /r/a/b/__pycache__ under
// root /r with no such file gives /r/a.
std::string project_of(const std::string& folder, const kinds::KindRule& rule, const std::string& root) {
  std::string below_root = root;
  for (std::optional<std::string> at = domain::parent_path(folder); at && domain::path_is_within(*at, root);
       at = domain::parent_path(*at)) {
    if (std::ranges::any_of(rule.gathered_by, [&](std::string_view name) { return holds_regular_file(*at, name); })) {
      return *at;
    }
    if (domain::paths_equal(*at, root)) break;
    below_root = *at;
  }
  return below_root;
}

struct Project {
  std::string path;
  const kinds::KindRule* rule = nullptr;
  std::vector<MeasuredPart> parts;
};

domain::ScanItem project_item(Project project) {
  walk::DirSize total;
  bool every_part_movable = true;
  for (const MeasuredPart& part : project.parts) {
    total.bytes += part.size.bytes;
    total.unreadable += part.size.unreadable;
    total.newest_mtime_ms = std::max(total.newest_mtime_ms, part.size.newest_mtime_ms);
    // One part without an identity makes the whole project unmovable and ineligible.
    every_part_movable = every_part_movable && part.identity.has_value();
  }
  domain::ScanItem item = build_output_item(FoundBuildOutput{project.rule, project.path, project.path}, total, {});
  item.cleanup_supported = every_part_movable;
  item.eligible = every_part_movable;
  for (MeasuredPart& part : project.parts) {
    item.parts.push_back(build_output_item(std::move(part.found), part.size, part.identity));
  }
  return item;
}

}  // namespace

std::vector<domain::ScanItem> gather_parts(std::vector<MeasuredPart> parts, const std::string& root) {
  std::vector<Project> projects;
  std::map<std::pair<const kinds::KindRule*, std::string>, std::size_t> index;
  for (MeasuredPart& part : parts) {
    std::string project = project_of(part.found.path, *part.found.rule, root);
    // try_emplace keeps a key's first index, so later parts join that bucket.
    const auto [at, added] = index.try_emplace({part.found.rule, project}, projects.size());
    if (added) projects.push_back({std::move(project), part.found.rule, {}});
    projects[at->second].parts.push_back(std::move(part));
  }
  std::vector<domain::ScanItem> items;
  items.reserve(projects.size());
  for (Project& project : projects) items.push_back(project_item(std::move(project)));
  return items;
}

}  // namespace quillbay::scanners
