// Build outputs found by the project walk, and their items.
#pragma once

#include <string>

#include "domain/dir_identity.h"
#include "domain/records.h"
#include "scanners/kinds.h"
#include "walk/walk.h"

namespace quillbay::scanners {

// A folder the project walk recognised by `rule`, and the project folder
// that holds it (the folder's parent).
struct FoundBuildOutput {
  const kinds::KindRule* rule = nullptr;
  std::string path;
  std::string project_path;
};

// The item of a measured build output: named by the project's manifest
// where it gives a name, else by the project folder's name; its time is the
// newest the measurement saw inside, else the folder's own.
domain::ScanItem build_output_item(FoundBuildOutput found, const walk::DirSize& size,
                                   const std::optional<domain::DirIdentity>& identity);

}  // namespace quillbay::scanners
