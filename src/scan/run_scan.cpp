#include "scan/run_scan.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>

#include <unordered_set>
#include <utility>

#include "posix/clock.h"
#include "posix/open.h"
#include "posix/unique_fd.h"
#include "scan/overlaps.h"
#include "scanners/caches.h"
#include "scanners/progress.h"
#include "scanners/project_walk.h"
#include "scanners/source_tree.h"
#include "scanners/xcode.h"

namespace quillbay::scan {
namespace {

// A scan root must be a directory itself that can be listed (a link to one
// is not scanned); why it cannot be scanned otherwise.
std::optional<domain::RootProblem> root_problem(const std::string& path) {
  const posix::UniqueFd fd = posix::open_path(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd) return std::nullopt;
  // ELOOP: a link; ENOTDIR: a file or a missing parent folder.
  return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? domain::RootProblem::NotFound
                                                               : domain::RootProblem::CannotRead;
}

// Appends the items that may be offered. (The project walk and the cache
// scanner rule the others out before they measure; the Xcode folders are
// checked here, after they were counted: the counters only ever grow.)
void append(ScanOutput& output, scanners::ScannerOutput found, const scanners::KeptFolders& kept) {
  for (domain::ScanItem& item : found.items) {
    if (!scanners::never_an_item(item.path, kept)) output.items.push_back(std::move(item));
  }
  output.inaccessible_count += found.unreadable;
}

// Keeps the first item of each id: overlapping roots find the same folders
// again. The progress counters never counted the others.
void append_unique(ScanOutput& output, scanners::ScannerOutput found, std::unordered_set<std::string>& kept_ids) {
  for (domain::ScanItem& item : found.items) {
    if (kept_ids.insert(item.id).second) output.items.push_back(std::move(item));
  }
  output.inaccessible_count += found.unreadable;
}

}  // namespace

ScanOutput run_scan(const ScanInputs& inputs) {
  ScanOutput output;
  output.scan_id = inputs.scan_id;
  output.started_at_ms = posix::now_ms();
  scanners::ProgressContext progress(inputs.scan_id, inputs.events, inputs.cancel);
  const auto cancelled = [&inputs] { return inputs.cancel.load(std::memory_order_relaxed); };

  const auto selection = scanners::kinds::Selection::without_groups(inputs.disabled_kind_groups);
  const scanners::KeptFolders kept(inputs.home, inputs.scan_roots);
  std::unordered_set<std::string> kept_ids;
  std::vector<std::string> pin_files;
  for (const std::string& root : inputs.scan_roots) {
    if (cancelled()) break;
    if (const auto problem = root_problem(root)) {
      ++output.inaccessible_count;
      output.unusable_roots.push_back({root, *problem});
      continue;
    }
    progress.announce(scanners::kJavaScriptPhase, root);
    // Overlapping roots find the same folders again; the first root keeps them.
    scanners::ScannerOutput found = scanners::project_walk::scan_items(root, inputs.cancel, progress, selection, kept);
    std::ranges::move(found.pin_files, std::back_inserter(pin_files));
    append_unique(output, std::move(found), kept_ids);
  }

  if (!cancelled()) {
    progress.announce(scanners::kDerivedDataPhase, std::nullopt);
    append(output, scanners::xcode::scan_derived_data(inputs.home, inputs.cancel, progress), kept);
  }
  if (!cancelled()) {
    progress.announce(scanners::kArchivesPhase, std::nullopt);
    const auto on_archive = [&progress](const domain::ScanItem& item) {
      progress.count_item(scanners::kArchivesPhase, item);
    };
    append(output, scanners::xcode::scan_archives(inputs.home, inputs.cancel, on_archive), kept);
  }
  if (!cancelled()) {
    progress.announce(scanners::kToolCachesPhase, std::nullopt);
    append_unique(output,
                  scanners::caches::scan_tool_caches(inputs.home, inputs.tool_environment, selection, inputs.cancel,
                                                     progress, inputs.scan_roots, pin_files),
                  kept_ids);
  }
  // The progress counters already count each outer item in place of those
  // inside it.
  drop_nested_items(output.items);

  output.cancelled = cancelled();
  output.finished_at_ms = posix::now_ms();
  return output;
}

}  // namespace quillbay::scan
