/*
 * Keeps the stored data and the data file in step. save_change copies the data, replays any kept
 * changes and then the new one onto the file's current contents under the save lock, and swaps the
 * result in. Changes that could not be saved collect in kept_ and are replayed by every later save
 * until one succeeds. save_done_change retries with growing pauses before it keeps a change.
 */
#include "app/app_state.h"

#include <chrono>
#include <thread>

namespace quillbay::app {

std::size_t ScanState::drop_items_if(const std::function<bool(const domain::ScanItem&)>& drop) {
  const std::size_t dropped = std::erase_if(items, [&drop](const auto& entry) { return drop(entry.second); });
  // Totals are recomputed only when a summary exists, starting from the current one.
  if (summary) summary = domain::recompute_summary_from_items(items, *summary);
  return dropped;
}

std::expected<void, std::string> AppState::save_change(const DataChange& change, IfUnsaved if_unsaved) {
  std::lock_guard saving(save_mutex_);
  store::AppData data;
  std::vector<DataChange> kept;
  {
    std::lock_guard lock(data_mutex_);
    data = data_;
    kept = kept_;
  }
  auto saved = store::update(data_file_, data, [&](store::AppData& next) {
    for (const DataChange& earlier : kept) earlier(next);
    change(next);
  });
  std::lock_guard lock(data_mutex_);
  if (saved) {
    kept_.clear();
  } else {
    // Kept changes are applied again to data, which may already hold them, so each must give the
    // same result when applied twice. Under Undo the new change is dropped, but earlier unsaved
    // ones stay visible in memory.
    if (if_unsaved == IfUnsaved::Keep) kept_.push_back(change);
    for (const DataChange& unsaved : kept_) unsaved(data);
  }
  data_ = std::move(data);
  return saved;
}

void AppState::keep_change(const DataChange& change) {
  std::lock_guard lock(data_mutex_);
  change(data_);
  kept_.push_back(change);
}

std::expected<void, std::string> AppState::save_done_change(const DataChange& change) {
  for (int attempt = 1;; ++attempt) {
    const bool last = attempt == kSaveAttempts;
    auto saved = save_change(change, last ? IfUnsaved::Keep : IfUnsaved::Undo);
    if (saved || last) return saved;
    // The pauses are 200 ms and then 400 ms; the third attempt returns without sleeping.
    std::this_thread::sleep_for(std::chrono::milliseconds(200) * attempt);
  }
}

}  // namespace quillbay::app
