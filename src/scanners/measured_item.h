// The item of a measured folder: what every scanner's item holds alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "domain/dir_identity.h"
#include "domain/records.h"
#include "scanners/kinds.h"
#include "walk/walk.h"

namespace quillbay::scanners {

// A folder a scanner found and measured.
struct MeasuredFolder {
  std::string path;
  std::string name;  // the item's name
  walk::DirSize size;
  std::optional<domain::DirIdentity> identity;  // nothing when it could not be read
  std::optional<std::uint64_t> last_modified_ms;
};

// The item of `folder`, found by `rule` as an item of `category`: its id,
// measure and identity, the row's safety and texts (no hint for a row
// without one), the row's kind where its items carry it, and a size note
// when entries could not be read. It may be moved only when the row is
// movable and the folder's identity was read, for the re-check needs it.
domain::ScanItem measured_item(const kinds::KindRule& rule, domain::ScanCategory category, MeasuredFolder folder);

}  // namespace quillbay::scanners
