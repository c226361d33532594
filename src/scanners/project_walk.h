// The project walk: walks one scan root once, finding the JavaScript
// projects (each project's node_modules folder is a measured item) and the
// build outputs of the kind table's rules beside their projects.
//
// A JavaScript project is a folder holding a real node_modules directory and a real
// "package.json" file (symbolic links count for neither). The walk never
// follows a symbolic link, never enters node_modules, a pruned folder
// ("dist", "build", "vendor", ... compared case-sensitively) or a folder
// whose name begins with ".", and lists no folder deeper than 15 levels
// below the root, so projects are found down to depth 16. Projects nested
// inside projects are found too.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "scanners/kinds.h"
#include "scanners/progress.h"
#include "scanners/source_tree.h"

namespace quillbay::scanners::project_walk {

// Finds the projects under `root`, then measures their node_modules folders
// one by one in walk order (depth-first; the subfolders of a folder in the
// reverse of their listing order), emitting one progress event per item.
// Folders that cannot be listed during the walk are skipped without being
// counted; `unreadable` counts the entries that no measurement could read,
// plus one per project whose path is not valid UTF-8 (such a project can
// never be written out, so it is skipped before it is measured). A raised
// `cancel` during the walk gives no items; during the measurements, the
// items measured before it.
//
// The same walk finds the build outputs of the `selection`'s rules (see
// scanners/kinds.h) from the names it lists, and measures them in walk
// order with the node_modules folders. A build output is never descended
// into. No folder that scanners/source_tree.h rules out (for `kept`) is
// offered; a build output ruled out is walked like any folder. The files
// that pin a toolchain version in the folders it lists are noted in
// `pin_files`, even when the walk is cancelled.
ScannerOutput scan_items(const std::string& root, const std::atomic<bool>& cancel, ProgressContext& progress,
                         const kinds::Selection& selection = kinds::Selection::all(),
                         const KeptFolders& kept = KeptFolders({}, {}));

}  // namespace quillbay::scanners::project_walk
