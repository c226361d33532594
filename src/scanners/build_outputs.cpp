#include "scanners/build_outputs.h"

#include <fcntl.h>

#include <utility>

#include "domain/item_id.h"
#include "posix/open.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"
#include "scanners/js.h"
#include "scanners/manifest_names.h"
#include "scanners/progress.h"

namespace quillbay::scanners {
namespace {

std::string project_name(const std::string& project_path) {
  const posix::UniqueFd folder = posix::open_path(project_path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder) {
    if (auto name = manifest_name(folder.get())) return std::move(*name);
  }
  return read_project_name(project_path);
}

std::optional<std::uint64_t> own_mtime(const std::string& path) {
  const auto st = posix::lstat_path(path);
  if (!st) return std::nullopt;
  return posix::mtime_ms(*st);
}

}  // namespace

domain::ScanItem build_output_item(FoundBuildOutput found, const walk::DirSize& size,
                                   const std::optional<domain::DirIdentity>& identity) {
  const kinds::KindRule& rule = *found.rule;
  domain::ScanItem item;
  item.id = domain::item_id(domain::ScanCategory::BuildOutput, found.path);
  item.name = project_name(found.project_path);
  item.category = domain::ScanCategory::BuildOutput;
  // Outputs in daily use keep their folder but rewrite what is inside.
  item.last_modified_ms = size.newest_mtime_ms != 0 ? std::optional(size.newest_mtime_ms) : own_mtime(found.path);
  item.path = std::move(found.path);
  item.project_path = std::move(found.project_path);
  item.size_bytes = size.bytes;
  item.safety = rule.safety;
  item.explanation = rule.explanation;
  item.regenerate_hint = std::string(rule.regenerate_hint);
  item.cleanup_supported = identity.has_value();
  item.eligible = identity.has_value();
  item.access_error = lower_bound_note(size.unreadable);
  if (identity) domain::record_identity(item, *identity);
  item.kind = std::string(rule.kind);
  return item;
}

}  // namespace quillbay::scanners
