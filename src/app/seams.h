// Steps a test may replace to reach paths that production input cannot
// reach on demand (a scan that faults, a reclaim worker that fails midway,
// a folder swapped just before its move). Empty members keep the
// production steps.
#pragma once

#include "app/scan_commands.h"
#include "reclaim/execute.h"

namespace quillbay::app {

struct Seams {
  ScanRunner scan_runner;
  ThreadStarter thread_starter;
  reclaim::ReclaimHooks reclaim_hooks;
};

}  // namespace quillbay::app
