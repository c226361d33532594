// The scan thread: one run and the completion that stores its outcome.
#pragma once

#include "app/app_state.h"
#include "app/scan_commands.h"

namespace quillbay::app {

// Runs the scan, then stores the results (or, when the run ended with an
// exception, a failed scan) and emits "scan://complete". Never throws.
void run_scan_thread(AppState& state, domain::EventSink& events, const ScanRunner& runner, const ScanJob& job);

// The completion after a normal return.
void complete_scan(AppState& state, domain::EventSink& events, const scan::ScanOutput& output);
// The completion after an internal fault of the run.
void complete_failed_scan(AppState& state, domain::EventSink& events, std::uint64_t scan_id);

}  // namespace quillbay::app
