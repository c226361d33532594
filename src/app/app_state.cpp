#include "app/app_state.h"

namespace quillbay::app {

std::size_t ScanState::drop_items_if(const std::function<bool(const domain::ScanItem&)>& drop) {
  const std::size_t dropped = std::erase_if(items, [&drop](const auto& entry) { return drop(entry.second); });
  if (summary) summary = domain::recompute_summary_from_items(items, *summary);
  return dropped;
}

std::expected<void, std::string> StoredData::change_and_save(const std::function<void(store::AppData&)>& change) {
  return store::update(data_file_, data, change);
}

}  // namespace quillbay::app
