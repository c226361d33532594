// Kinds whose folders are small and many (Python's bytecode, one folder per
// source folder): the folders of one project are gathered into one item, so
// that a project is one row rather than hundreds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "domain/dir_identity.h"
#include "domain/records.h"
#include "scanners/build_outputs.h"
#include "walk/walk.h"

namespace quillbay::scanners {

// A folder of a gathered kind, measured.
struct MeasuredPart {
  FoundBuildOutput found;
  walk::DirSize size;
  std::optional<domain::DirIdentity> identity;
};

// One item per project of `parts`, in the order their projects first
// appear. A folder's project is the nearest folder above it, up to `root`,
// that holds one of its rule's `gathered_by` files as a regular file; else
// the folder right under `root` on the way, or `root` itself. The item's
// path is the project folder, which is never moved: each part is the
// folder's own item, and the item is eligible only when every part is. Its
// size is the parts' sum, its time the newest of theirs.
std::vector<domain::ScanItem> gather_parts(std::vector<MeasuredPart> parts, const std::string& root);

}  // namespace quillbay::scanners
