#include "app/scan_completion.h"

#include "domain/paths.h"
#include "posix/clock.h"
#include "posix/file_system.h"

namespace quillbay::app {
namespace {

void emit_results(domain::EventSink& events, const domain::ScanResults& results) {
  auto payload = domain::to_json(results);
  if (payload) events.emit(domain::kCompleteEvent, *payload);
}

// The items of the run, without those found under the roots that no root
// in `canonical_roots` holds any more (removed while the scan ran).
domain::ItemMap items_under(const scan::ScanOutput& output, const std::vector<std::string>& canonical_roots) {
  domain::ItemMap items;
  for (const domain::ScanItem& item : output.items) {
    if (domain::is_found_under_scan_roots(item.category) &&
        !domain::is_within_any(posix::canonicalize(item.path).value_or(item.path), canonical_roots)) {
      continue;
    }
    items.insert_or_assign(item.id, item);
  }
  return items;
}

}  // namespace

void run_scan_thread(AppState& state, domain::EventSink& events, const ScanRunner& runner, const ScanJob& job) {
  std::optional<scan::ScanOutput> output;
  try {
    output = runner(job, events);
  } catch (...) {
    // Any fault of the run ends the scan as failed rather than the process.
  }
  try {
    if (output) {
      complete_scan(state, events, *output);
    } else {
      complete_failed_scan(state, events, job.scan_id);
    }
  } catch (...) {
    // Out of memory while storing results: nothing more can be done here.
  }
}

void complete_scan(AppState& state, domain::EventSink& events, const scan::ScanOutput& output) {
  domain::ScanSummary identity;
  identity.scan_id = output.scan_id;
  identity.started_at_ms = output.started_at_ms;
  identity.finished_at_ms = output.finished_at_ms;
  identity.inaccessible_count = output.inaccessible_count;
  identity.unusable_roots = output.unusable_roots;
  identity.cancelled = output.cancelled;
  std::optional<domain::ScanResults> results;
  for (bool roots_changed = true; roots_changed;) {
    roots_changed = false;
    // Paths are resolved here, outside the locks; the locks are taken only
    // to swap the results in.
    const auto roots = state.with_data([](const StoredData& stored) { return stored.data.scan_roots; });
    domain::ItemMap items = items_under(output, posix::canonical_or_given(roots));
    results =
        state.with_scan_then_data([&](ScanState& scan, const StoredData& stored) -> std::optional<domain::ScanResults> {
          if (scan.scan_id != output.scan_id) return std::nullopt;  // a newer scan owns the state
          if (stored.data.scan_roots != roots) {
            roots_changed = true;  // a root was removed meanwhile: sort the items again
            return std::nullopt;
          }
          scan.summary = domain::recompute_summary_from_items(items, identity);
          scan.items = std::move(items);
          scan.status = output.cancelled ? domain::ScanStatus::Cancelled : domain::ScanStatus::Completed;
          scan.cancel.reset();
          return domain::ScanResults{scan.status, output.scan_id, items_largest_first(scan.items), scan.summary};
        });
  }
  if (!results) return;
  if (!output.cancelled) {
    const std::uint64_t finished = posix::now_ms();
    (void)state.save_change([finished](store::AppData& data) { data.last_scan_ms = finished; });
  }
  emit_results(events, *results);
}

void complete_failed_scan(AppState& state, domain::EventSink& events, std::uint64_t scan_id) {
  domain::ScanSummary summary;
  summary.scan_id = scan_id;
  summary.started_at_ms = posix::now_ms();
  summary.finished_at_ms = posix::now_ms();
  state.with_scan([&](ScanState& scan) {
    if (scan.scan_id != scan_id) return;
    scan.status = domain::ScanStatus::Failed;
    scan.cancel.reset();
    scan.items.clear();
    scan.summary = summary;
  });
  emit_results(events, {domain::ScanStatus::Failed, scan_id, {}, summary});
}

}  // namespace quillbay::app
