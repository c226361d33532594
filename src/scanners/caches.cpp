#include "scanners/caches.h"

#include <sys/stat.h>

#include <utility>

#include "domain/file_system.h"
#include "domain/item_id.h"
#include "domain/text.h"
#include "walk/walk.h"

namespace quillbay::scanners::caches {
namespace {

bool cancelled(const std::atomic<bool>& cancel) { return cancel.load(std::memory_order_relaxed); }

// The measure of a cache: all it holds, or what moving it would free.
std::optional<walk::DirSize> measure(const std::string& path, const kinds::KindRule& rule,
                                     const std::atomic<bool>& cancel) {
  if (!rule.measure_exclusive) {
    walk::DirSize size = walk::dir_size(path, cancel);
    if (size.cancelled) return std::nullopt;
    return size;
  }
  const std::uint64_t bytes = walk::exclusive_dir_bytes(path, cancel);
  if (cancelled(cancel)) return std::nullopt;
  return walk::DirSize{bytes, 0, false};
}

domain::ScanItem cache_item(const kinds::KindRule& rule, const std::string& path, const struct stat& st,
                            const walk::DirSize& size) {
  domain::ScanItem item;
  item.id = domain::item_id(domain::ScanCategory::ToolCache, path);
  item.name = std::string(rule.cache_name);
  item.category = domain::ScanCategory::ToolCache;
  item.path = path;
  item.size_bytes = size.bytes;
  item.last_modified_ms = domain::mtime_ms(st);
  item.safety = rule.safety;
  item.explanation = rule.explanation;
  item.regenerate_hint = std::string(rule.regenerate_hint);
  item.cleanup_supported = true;
  item.eligible = true;
  item.access_error = lower_bound_note(size.unreadable);
  const domain::DirIdentity identity = domain::identity_of(st);
  item.path_dev = identity.dev;
  item.path_ino = identity.ino;
  item.kind = std::string(rule.kind);
  return item;
}

}  // namespace

ScannerOutput scan_tool_caches(const std::string& home, const domain::ToolEnvironment& environment,
                               const kinds::Selection& selection, const std::atomic<bool>& cancel,
                               ProgressContext& progress) {
  ScannerOutput output;
  for (const kinds::KindRule& rule : kinds::all_rules()) {
    if (rule.category != domain::ScanCategory::ToolCache || !selection.includes(rule)) continue;
    for (const std::string& path : kinds::cache_places(rule, home, environment)) {
      if (cancelled(cancel)) return output;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (!domain::is_valid_utf8(path)) {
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
