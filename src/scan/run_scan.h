// One scan run: the project phase over every scan root (node_modules and
// build outputs), then the Xcode DerivedData and Archives phases and the
// tool caches, with a "scan://progress" event for each scan root, each item
// and the start of each later phase.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "domain/event_sink.h"
#include "domain/records.h"
#include "domain/tool_environment.h"

namespace quillbay::scan {

// Everything a run needs, fixed when the scan starts. `cancel` and `events`
// must outlive the run.
struct ScanInputs {
  std::uint64_t scan_id = 0;
  std::vector<std::string> scan_roots;  // in their configured order
  std::string home;
  const std::atomic<bool>& cancel;
  domain::EventSink& events;
  // Where tools keep their caches, read by the platform like `home`.
  domain::ToolEnvironment tool_environment{};
  // The "What to look for" groups the user turned off.
  std::vector<std::string> disabled_kind_groups{};
};

// What one run found. Totals by safety are left to whoever keeps the items.
struct ScanOutput {
  std::vector<domain::ScanItem> items;  // project, DerivedData, archive, then tool cache items
  std::uint64_t scan_id = 0;
  std::uint64_t started_at_ms = 0;
  std::uint64_t finished_at_ms = 0;
  // Unusable scan roots (missing, unreadable, not a real directory) and
  // unreadable places inside the scanned folders.
  std::uint64_t inaccessible_count = 0;
  // The unusable scan roots among those counted above, in the roots' order.
  std::vector<domain::UnusableRoot> unusable_roots;
  // The cancel flag as read when the run ended, even if every phase had run.
  bool cancelled = false;
};

// Runs the scan on the calling thread, holding no lock. An item reached
// from two overlapping roots is kept once, for the first root in order,
// and an item inside another item is dropped for the outer one; the
// counters of the next event no longer include what was dropped.
// A raised `cancel` ends the run at the next check: items measured before
// it are kept, later phases do not start.
ScanOutput run_scan(const ScanInputs& inputs);

}  // namespace quillbay::scan
