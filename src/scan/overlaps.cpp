#include "scan/overlaps.h"

#include "domain/path_map.h"

namespace quillbay::scan {

std::vector<domain::ScanItem> drop_nested_items(std::vector<domain::ScanItem>& items) {
  domain::PathMap<bool> item_paths;
  for (const domain::ScanItem& item : items) item_paths.insert(item.path, true);
  std::vector<domain::ScanItem> kept;
  std::vector<domain::ScanItem> dropped;
  for (domain::ScanItem& item : items) (item_paths.holds_above(item.path) ? dropped : kept).push_back(std::move(item));
  items = std::move(kept);
  return dropped;
}

}  // namespace quillbay::scan
