// The state every command and background thread shares for the life of the
// process.
//
// Locks: `data_mutex` guards `data` and every save of the data file;
// `scan_mutex` guards `scan`. Where both are held, the scan lock is taken
// first (only start_scan does that). No lock is held while waiting for
// another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "domain/records.h"
#include "store/store.h"

namespace quillbay::app {

// The in-memory results of the latest scan; nothing of it is stored.
struct ScanState {
  domain::ItemMap items;
  std::uint64_t scan_id = 0;  // the latest started scan
  // Present only while a scan runs; replaced by every start, so a late
  // cancel never reaches a newer scan.
  std::shared_ptr<std::atomic<bool>> cancel;
  std::optional<domain::ScanSummary> summary;
  domain::ScanStatus status = domain::ScanStatus::Idle;
};

struct AppState {
  AppState(std::string data_file_path, std::string home_directory, store::AppData loaded)
      : data_file(std::move(data_file_path)), home(std::move(home_directory)), data(std::move(loaded)) {}

  const std::string data_file;
  const std::string home;

  // Raised while any reclaim hold exists; shared with the reclaim worker,
  // which may outlive the command that started it.
  const std::shared_ptr<std::atomic<bool>> reclaim_in_progress = std::make_shared<std::atomic<bool>>(false);
  const std::shared_ptr<std::atomic<std::uint64_t>> reclaim_holders = std::make_shared<std::atomic<std::uint64_t>>(0);

  std::mutex data_mutex;
  store::AppData data;  // guarded by data_mutex

  std::mutex scan_mutex;
  ScanState scan;  // guarded by scan_mutex
};

// Saves `state.data`. REQUIRES: data_mutex held.
[[nodiscard]] inline std::expected<void, std::string> save_data(AppState& state) {
  return store::save(state.data_file, state.data);
}

}  // namespace quillbay::app
