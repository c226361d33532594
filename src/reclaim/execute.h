// Moving validated items to the Trash, one at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/records.h"
#include "platform/services.h"
#include "reclaim/outcome.h"
#include "reclaim/validate.h"

namespace quillbay::reclaim {

// Points at which a test may act on the file system mid-run, or throw to
// end the run abnormally. Empty members do nothing.
struct ReclaimHooks {
  // Before item `index` is validated.
  std::function<void(std::size_t index)> before_item;
  // After the item was validated and measured, before its final check and
  // the move.
  std::function<void(std::size_t index, const ValidatedTarget& target)> before_move;
};

struct ReclaimRun {
  std::vector<domain::ScanItem> items;  // in processing order
  std::string home;
  // The configured scan roots now; read afresh for every item, under the
  // data lock.
  std::function<std::vector<std::string>()> current_scan_roots;
  platform::Trash& trash;
  ProgressSlot& progress;
  ReclaimHooks hooks;
  // Where tools keep their caches, for re-checking tool cache items.
  domain::ToolEnvironment tool_environment{};
  // The time every record gets: that of the reclaim this run is a part of
  // (a large clean runs in several), or the run's start when absent.
  std::optional<std::uint64_t> operation_ms{};
};

// Validates, measures, re-checks and moves each item, publishing the
// outcome so far after every item. Single items fail into their record;
// the run itself only ends early by an exception (a fault).
ReclaimOutcome reclaim_items_with_progress(const ReclaimRun& run);

}  // namespace quillbay::reclaim
