// The state every command and background thread shares for the life of the
// process.
//
// Locks: the data lock guards the stored data and every save of the data
// file; the scan lock guards the latest scan. Both are reached only through
// `with_data`, `with_scan` and `with_scan_then_data`, so the lock order
// (scan before data) is fixed here and nothing reads the state unlocked.
// The function given must not wait for another thread or take a lock of
// the state again.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "domain/records.h"
#include "domain/tool_environment.h"
#include "reclaim/hold.h"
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

  // Drops the items `drop` picks and recomputes the summary's totals from
  // those left. Returns how many were dropped.
  std::size_t drop_items_if(const std::function<bool(const domain::ScanItem&)>& drop);
};

// The stored data as a function given the data lock sees it.
class StoredData {
 public:
  StoredData(store::AppData& loaded, const std::string& data_file) : data(loaded), data_file_(data_file) {}

  // Applies `change` to the data and saves it. The file is read again under
  // its lock first, so changes another process saved are kept (see
  // store::update); when the save fails, `data` is as read, without the
  // change, and the save's message is returned.
  [[nodiscard]] std::expected<void, std::string> change_and_save(const std::function<void(store::AppData&)>& change);

  store::AppData& data;

 private:
  const std::string& data_file_;
};

class AppState {
 public:
  AppState(std::string data_file, std::string home, store::AppData loaded, store::LoadNotice notice = {},
           domain::ToolEnvironment tools = {})
      : data_file_(std::move(data_file)),
        home_(std::move(home)),
        load_notice_(std::move(notice)),
        tool_environment_(std::move(tools)),
        data_(std::move(loaded)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The user's home folder; never changes.
  const std::string& home() const { return home_; }
  // What loading the data file at start-up did; never changes.
  const store::LoadNotice& load_notice() const { return load_notice_; }
  // Where tools keep their caches, as the platform read it; never changes.
  const domain::ToolEnvironment& tool_environment() const { return tool_environment_; }

  // Whether a reclaim is under way; a reclaim holds it for its whole run.
  const std::shared_ptr<reclaim::ReclaimActivity>& reclaim_activity() const { return reclaim_activity_; }

  // Runs fn(StoredData&) under the data lock and returns what it returns.
  template <typename Fn>
  decltype(auto) with_data(Fn&& fn) {
    std::lock_guard lock(data_mutex_);
    StoredData stored(data_, data_file_);
    return std::forward<Fn>(fn)(stored);
  }

  // Runs fn(ScanState&) under the scan lock and returns what it returns.
  template <typename Fn>
  decltype(auto) with_scan(Fn&& fn) {
    std::lock_guard lock(scan_mutex_);
    return std::forward<Fn>(fn)(scan_);
  }

  // Runs fn(ScanState&, StoredData&) under both locks, taken in the one
  // order allowed: scan, then data.
  template <typename Fn>
  decltype(auto) with_scan_then_data(Fn&& fn) {
    std::lock_guard scan_lock(scan_mutex_);
    std::lock_guard data_lock(data_mutex_);
    StoredData stored(data_, data_file_);
    return std::forward<Fn>(fn)(scan_, stored);
  }

 private:
  const std::string data_file_;
  const std::string home_;
  const store::LoadNotice load_notice_;
  const domain::ToolEnvironment tool_environment_;
  const std::shared_ptr<reclaim::ReclaimActivity> reclaim_activity_ = std::make_shared<reclaim::ReclaimActivity>();

  std::mutex data_mutex_;
  store::AppData data_;  // guarded by data_mutex_

  std::mutex scan_mutex_;
  ScanState scan_;  // guarded by scan_mutex_
};

}  // namespace quillbay::app
