#include "scanners/caches.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "domain/file_system.h"
#include "domain/item_id.h"
#include "domain/text.h"
#include "domain/unique_fd.h"
#include "scanners/source_tree.h"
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
Verdict judge_place(const kinds::Place& place, const KeptFolders& kept, struct stat& st) {
  const domain::UniqueFd folder(::open(place.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder || ::fstat(folder.get(), &st) != 0) return Verdict::Absent;
  const auto canonical = domain::canonicalize(place.path);
  if (!canonical || kept.is_or_holds_one(place.path) || never_an_item(folder.get(), *canonical, kept)) {
    return Verdict::Refused;
  }
  if (!kinds::holds_evidence(folder.get(), ".", place.evidence)) return Verdict::Absent;
  return Verdict::Offered;
}

domain::ScanItem cache_item(const kinds::KindRule& rule, const std::string& path, const struct stat& st,
                            const walk::DirSize& size) {
  // A cache is in use when something in it changed, whatever its own time.
  const auto own_time = domain::mtime_ms(st);
  domain::ScanItem item;
  item.id = domain::item_id(domain::ScanCategory::ToolCache, path);
  item.name = std::string(rule.cache_name);
  item.category = domain::ScanCategory::ToolCache;
  item.path = path;
  item.size_bytes = size.bytes;
  item.last_modified_ms = size.newest_mtime_ms != 0 ? std::optional(size.newest_mtime_ms) : own_time;
  item.safety = rule.safety;
  item.explanation = rule.explanation;
  item.regenerate_hint = std::string(rule.regenerate_hint);
  item.cleanup_supported = true;
  item.eligible = true;
  item.access_error = lower_bound_note(size.unreadable);
  if (const auto identity = domain::dir_identity(path)) domain::record_identity(item, *identity);
  item.kind = std::string(rule.kind);
  return item;
}

}  // namespace

ScannerOutput scan_tool_caches(const std::string& home, const domain::ToolEnvironment& environment,
                               const kinds::Selection& selection, const std::atomic<bool>& cancel,
                               ProgressContext& progress, std::span<const std::string> scan_roots) {
  ScannerOutput output;
  const KeptFolders kept(home, scan_roots);
  for (const kinds::KindRule& rule : kinds::all_rules()) {
    if (rule.category != domain::ScanCategory::ToolCache || !selection.includes(rule)) continue;
    for (const kinds::Place& place : kinds::cache_places(rule, home, environment)) {
      if (cancelled(cancel)) return output;
      const std::string& path = place.path;
      struct stat st {};
      const Verdict verdict = judge_place(place, kept, st);
      if (verdict == Verdict::Absent) continue;
      if (verdict == Verdict::Refused || !domain::is_valid_utf8(path)) {
        ++output.unreadable;
        continue;
      }
      const auto size = measure(path, rule, cancel);
      if (!size) return output;
      output.unreadable += size->unreadable;
      domain::ScanItem item = cache_item(rule, path, st, *size);
      progress.count_item(kToolCachesPhase, item);
      output.items.push_back(std::move(item));
    }
  }
  return output;
}

}  // namespace quillbay::scanners::caches
