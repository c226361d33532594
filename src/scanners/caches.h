// The tool cache scanner: the per-user caches of package managers and
// other tools, at the fixed places of the rules in scanners/kinds.h.
#pragma once

#include <atomic>
#include <string>

#include "domain/tool_environment.h"
#include "scanners/kinds.h"
#include "scanners/progress.h"

namespace quillbay::scanners::caches {

// One review-recommended item per cache place of the selected rules that is
// a real directory (a symbolic link is not an item, a missing place gives
// nothing), in table order, each announced under "Scanning tool caches".
// The pnpm store is measured by what moving it would free, since projects
// hard-link its files. `unreadable` counts the entries the measurements
// could not read. A raised `cancel` keeps the items measured before it.
ScannerOutput scan_tool_caches(const std::string& home, const domain::ToolEnvironment& environment,
                               const kinds::Selection& selection, const std::atomic<bool>& cancel,
                               ProgressContext& progress);

}  // namespace quillbay::scanners::caches
