/*
 * Turns a found build-output folder into a ScanItem. Its name comes from the manifest read through
 * an O_PATH handle on the project folder, or else from read_project_name. Its last-modified time
 * is the newest time measured inside it, or else the folder's own lstat time.
 */
#include "scanners/build_outputs.h"

#include <fcntl.h>

#include <utility>

#include "posix/open.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"
#include "scanners/manifest_names.h"
#include "scanners/measured_item.h"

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
  // A failed lstat leaves the item without a last-modified time.
  if (!st) return std::nullopt;
  return posix::mtime_ms(*st);
}

}  // namespace

domain::ScanItem build_output_item(FoundBuildOutput found, const walk::DirSize& size,
                                   const std::optional<domain::DirIdentity>& identity) {
  // Outputs in daily use keep their folder but rewrite what is inside.
  const auto last_modified = size.newest_mtime_ms != 0 ? std::optional(size.newest_mtime_ms) : own_mtime(found.path);
  domain::ScanItem item =
      measured_item(*found.rule, domain::ScanCategory::BuildOutput,
                    {std::move(found.path), project_name(found.project_path), size, identity, last_modified});
  // Moved only here, after project_name has read it in the call above.
  item.project_path = std::move(found.project_path);
  return item;
}

}  // namespace quillbay::scanners
