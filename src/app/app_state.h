// The state every command and background thread shares for the life of the
// process.
//
// Locks: the data lock guards the stored data, the scan lock the latest
// scan; neither is held while the file system is worked on. The save lock
// orders the saves of the data file. Both are reached only through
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
#include <vector>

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
struct StoredData {
  store::AppData& data;
};

// A change to the stored data, applied to the data as the file holds it.
using DataChange = std::function<void(store::AppData&)>;

// What a change whose save failed becomes.
enum class IfUnsaved {
  Undo,  // the data stays as read: the caller reports the failure
  Keep,  // a change that already happened (a folder moved): it stays in memory
         // and is saved again with every later save until one succeeds; it
         // must give the same result when applied twice
};

inline constexpr int kSaveAttempts = 3;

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

  // Applies `change` to the data as the file holds it now (so changes
  // another process saved are kept, see store::update) and saves it. The
  // file's lock, the write and its fsync happen outside the data lock, which
  // is held only to copy the data and to swap in the result; the save lock
  // keeps this process's saves in order. Returns the save's message when it
  // fails. Never call it from a function given to with_*.
  [[nodiscard]] std::expected<void, std::string> save_change(const DataChange& change,
                                                             IfUnsaved if_unsaved = IfUnsaved::Undo);

  // Saves a change that already happened on the disk (a folder moved or
  // put back): tries the save kSaveAttempts times, a little apart, then
  // keeps the change in memory (IfUnsaved::Keep) and returns the last
  // message.
  [[nodiscard]] std::expected<void, std::string> save_done_change(const DataChange& change);

  // Applies a change that already happened on the disk to the data in
  // memory at once, and keeps it to be saved with the next save (as
  // IfUnsaved::Keep does), so the caller need not wait for the data file's
  // lock. It must give the same result when applied twice.
  void keep_change(const DataChange& change);

  // Runs fn(StoredData&) under the data lock and returns what it returns.
  template <typename Fn>
  decltype(auto) with_data(Fn&& fn) {
    std::lock_guard lock(data_mutex_);
    StoredData stored{data_};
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
    StoredData stored{data_};
    return std::forward<Fn>(fn)(scan_, stored);
  }

 private:
  const std::string data_file_;
  const std::string home_;
  const store::LoadNotice load_notice_;
  const domain::ToolEnvironment tool_environment_;
  const std::shared_ptr<reclaim::ReclaimActivity> reclaim_activity_ = std::make_shared<reclaim::ReclaimActivity>();

  std::mutex save_mutex_;  // taken before the data lock, never inside with_*

  std::mutex data_mutex_;
  store::AppData data_;           // guarded by data_mutex_
  std::vector<DataChange> kept_;  // unsaved IfUnsaved::Keep changes; guarded by data_mutex_

  std::mutex scan_mutex_;
  ScanState scan_;  // guarded by scan_mutex_
};

}  // namespace quillbay::app
