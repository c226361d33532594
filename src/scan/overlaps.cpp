#include "scan/overlaps.h"

#include <string>
#include <unordered_set>

#include "domain/paths.h"

namespace quillbay::scan {

std::vector<domain::ScanItem> drop_nested_items(std::vector<domain::ScanItem>& items) {
  // Every item path in one normal form, so that each item's ancestors can be
  // looked up one by one: the cost grows with the depth, not the item count.
  const auto normal = [](std::string_view path) {
    std::string joined;
    for (const std::string_view component : domain::path_components(path)) {
      joined = joined.empty() ? std::string(component) : domain::join_path(joined, component);
    }
    return joined;
  };
  std::unordered_set<std::string> item_paths;
  for (const domain::ScanItem& item : items) item_paths.insert(normal(item.path));

  const auto inside_another = [&](const domain::ScanItem& item) {
    for (auto parent = domain::parent_path(normal(item.path)); parent; parent = domain::parent_path(*parent)) {
      if (item_paths.contains(*parent)) return true;
    }
    return false;
  };
  std::vector<domain::ScanItem> kept;
  std::vector<domain::ScanItem> dropped;
  for (domain::ScanItem& item : items) (inside_another(item) ? dropped : kept).push_back(std::move(item));
  items = std::move(kept);
  return dropped;
}

}  // namespace quillbay::scan
