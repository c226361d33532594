// The tool cache scanner: the per-user caches of package managers and
// other tools, at the fixed places of the rules in scanners/kinds.h.
#pragma once

#include <atomic>
#include <span>
#include <string>

#include "domain/tool_environment.h"
#include "scanners/kinds.h"
#include "scanners/progress.h"

namespace quillbay::scanners::caches {

// One review-recommended item per cache place of the selected rules that is
// a real directory holding its tool's layout (a symbolic link is not an
// item, a missing place or one without the layout gives nothing), in table
// order, each announced under "Scanning tool caches". A place that is or
// holds the home folder, one of `scan_roots`, a system folder or a
// project's own files (scanners/source_tree.h) is no item and counts as
// unreadable, so the scan reports it; other places are not affected.
// The pnpm store is measured by what moving it would free, since projects
// hard-link its files. An item's time is the newest its measurement saw
// inside. `unreadable` counts the entries the measurements could not read.
// A raised `cancel` keeps the items measured before it.
//
// A place ending in "*" gives one item per real folder there, named after
// it; a folder found so that is a place of another rule, or holds one, is
// left to that rule. An installed toolchain version in use (its manager's
// default, or pinned by one of `pin_files`, see scanners/toolchains.h) is
// an item that is not eligible, whose explanation begins with the reason.
ScannerOutput scan_tool_caches(const std::string& home, const domain::ToolEnvironment& environment,
                               const kinds::Selection& selection, const std::atomic<bool>& cancel,
                               ProgressContext& progress, std::span<const std::string> scan_roots = {},
                               std::span<const std::string> pin_files = {});

}  // namespace quillbay::scanners::caches
