#include "scanners/caches.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "domain/paths.h"
#include "domain/text.h"
#include "posix/file_system.h"
#include "posix/open.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"
#include "scanners/measured_item.h"
#include "scanners/source_tree.h"
#include "scanners/toolchains.h"
#include "walk/walk.h"

namespace quillbay::scanners::caches {
namespace {

bool cancelled(const std::atomic<bool>& cancel) { return cancel.load(std::memory_order_relaxed); }

// The measure of a cache: all it holds, or what moving it would free.
std::optional<walk::DirSize> measure(const std::string& path, const kinds::KindRule& rule,
                                     const std::atomic<bool>& cancel) {
  walk::DirSize size = rule.measure_exclusive ? walk::exclusive_dir_size(path, cancel) : walk::dir_size(path, cancel);
  if (size.cancelled) return std::nullopt;
  return size;
}

enum class Verdict { Absent, Refused, Offered };

// Whether the place is a cache to offer: a real folder holding its tool's
// layout, none of the folders no item may be (scanners/source_tree.h).
// A place the environment names that exists but may not be offered is
// refused, so that the scan reports it.
// A folder found through a "*" place is no cache without the tool's
// layout, whatever else it is: only one with it is reported if refused.
Verdict judge_place(const std::string& path, const kinds::Place& place, const KeptFolders& kept, struct stat& st) {
  const posix::UniqueFd folder = posix::open_path(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!folder) return Verdict::Absent;
  const auto opened = posix::stat_fd(folder.get());
  if (!opened) return Verdict::Absent;
  st = *opened;
  if (place.depth > 0 && !kinds::holds_evidence(folder.get(), ".", place.evidence)) return Verdict::Absent;
  const auto canonical = posix::canonicalize(path);
  if (!canonical || kept.is_or_holds_one(path) || never_an_item(folder.get(), *canonical, kept)) {
    return Verdict::Refused;
  }
  if (!kinds::holds_evidence(folder.get(), ".", place.evidence)) return Verdict::Absent;
  return Verdict::Offered;
}

// The places of the rules that name their tool, each canonical where it
// can be had: a folder found through a "*" place is left to them.
std::vector<std::string> named_places(const std::string& home, const domain::ToolEnvironment& environment) {
  std::vector<std::string> places;
  for (const kinds::KindRule& rule : kinds::all_rules()) {
    for (const kinds::Place& place : kinds::cache_places(rule, home, environment)) {
      if (place.depth == 0) places.push_back(posix::canonicalize(place.path).value_or(place.path));
    }
  }
  return places;
}

// Whether a folder found through a "*" place is, or holds, a place of a
// rule that names its tool (~/.cache/uv is the uv cache, not just tagged).
bool claimed_by_a_named_place(const std::string& path, const std::vector<std::string>& named) {
  const std::vector<std::string> found{path};
  return std::ranges::any_of(named, [&found](const std::string& place) { return posix::is_under_any(place, found); });
}

domain::ScanItem cache_item(const kinds::KindRule& rule, const kinds::PlaceFolder& found, const struct stat& st,
                            const walk::DirSize& size) {
  // A cache is in use when something in it changed, whatever its own time.
  const auto last_modified = size.newest_mtime_ms != 0 ? std::optional(size.newest_mtime_ms) : posix::mtime_ms(st);
  return measured_item(rule, domain::ScanCategory::ToolCache,
                       {found.path, kinds::cache_item_name(rule, domain::to_text_lossy(found.matched)), size,
                        posix::dir_identity(found.path), last_modified});
}

// A toolchain version in use stays, and its explanation says why first.
void keep_if_in_use(domain::ScanItem& item, const kinds::KindRule& rule, const toolchains::VersionsInUse& in_use) {
  const auto reason = in_use.reason(rule, item.path);
  if (!reason) return;
  item.eligible = false;
  item.explanation = *reason + " " + item.explanation;
}

}  // namespace

ScannerOutput scan_tool_caches(const std::string& home, const domain::ToolEnvironment& environment,
                               const kinds::Selection& selection, const std::atomic<bool>& cancel,
                               ProgressContext& progress, std::span<const std::string> scan_roots,
                               std::span<const std::string> pin_files) {
  ScannerOutput output;
  const KeptFolders kept(home, scan_roots);
  const toolchains::VersionsInUse in_use(pin_files);
  const std::vector<std::string> named = named_places(home, environment);
  for (const kinds::KindRule& rule : kinds::all_rules()) {
    if (!kinds::finds_category(rule, domain::ScanCategory::ToolCache) || !selection.includes(rule)) continue;
    for (const kinds::Place& place : kinds::cache_places(rule, home, environment)) {
      for (const kinds::PlaceFolder& found : kinds::place_folders(place)) {
        if (cancelled(cancel)) return output;
        const std::string& path = found.path;
        if (place.depth > 0 && claimed_by_a_named_place(path, named)) continue;
        struct stat st {};
        const Verdict verdict = judge_place(path, place, kept, st);
        if (verdict == Verdict::Absent) continue;
        if (verdict == Verdict::Refused || !domain::is_valid_utf8(path)) {
          ++output.unreadable;
          continue;
        }
        const auto size = measure(path, rule, cancel);
        if (!size) return output;
        output.unreadable += size->unreadable;
        domain::ScanItem item = cache_item(rule, found, st, *size);
        if (rule.versions != kinds::Versions::None) keep_if_in_use(item, rule, in_use);
        progress.count_item(kToolCachesPhase, item);
        output.items.push_back(std::move(item));
      }
    }
  }
  return output;
}

}  // namespace quillbay::scanners::caches
