// Re-checking a scanned item against the file system before it is moved.
//
// Neither function changes anything on disk or takes a lock; both read the
// file system afresh on every call.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "domain/dir_identity.h"
#include "domain/records.h"
#include "domain/tool_environment.h"

namespace quillbay::reclaim {

struct ValidatedTarget {
  std::string canonical_path;
  domain::DirIdentity identity;  // as found now, its stamp included
};

// Decides whether the item's folder may be moved now. On success gives the
// canonical path and the identity the move must still find; otherwise the
// user's message for the item's record. Build outputs and tool caches are
// re-checked by their kind's rule (scanners/kinds.h); a tool cache's places
// are computed afresh from `home` and `tools`. Every item, whatever its
// category, is last held to scanners/source_tree.h, as the scan was.
[[nodiscard]] std::expected<ValidatedTarget, std::string> validate_target(const domain::ScanItem& item,
                                                                          const std::string& home,
                                                                          const std::vector<std::string>& scan_roots,
                                                                          const domain::ToolEnvironment& tools = {});

}  // namespace quillbay::reclaim
