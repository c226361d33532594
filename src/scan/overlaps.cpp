#include "scan/overlaps.h"

#include "domain/path_map.h"

namespace quillbay::scan {

namespace {

// The folders an item would move: its parts where it gathers some (its own
// path is then a project folder, which holds other items), else its path.
template <typename Visit>
void for_each_moved_folder(const domain::ScanItem& item, Visit visit) {
  if (item.parts.empty()) {
    visit(item.path);
    return;
  }
  for (const domain::ScanItem& part : item.parts) visit(part.path);
}

}  // namespace

std::vector<domain::ScanItem> drop_nested_items(std::vector<domain::ScanItem>& items) {
  domain::PathMap<bool> item_paths;
  for (const domain::ScanItem& item : items) {
    for_each_moved_folder(item, [&](const std::string& path) { item_paths.insert(path, true); });
  }
  const auto nested = [&](const domain::ScanItem& item) {
    bool inside = false;
    for_each_moved_folder(item, [&](const std::string& path) { inside = inside || item_paths.holds_above(path); });
    return inside;
  };
  std::vector<domain::ScanItem> kept;
  std::vector<domain::ScanItem> dropped;
  for (domain::ScanItem& item : items) (nested(item) ? dropped : kept).push_back(std::move(item));
  items = std::move(kept);
  return dropped;
}

}  // namespace quillbay::scan
