// The result of one reclaim, and the slot through which the worker shares
// its progress with the command that waits for it.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "domain/records.h"

namespace quillbay::reclaim {

struct ReclaimOutcome {
  std::vector<domain::ReclaimRecord> records;  // in processing order
  std::uint64_t reclaimed_bytes = 0;
  std::uint64_t failed_count = 0;
  // The save's message when the records could not be saved to the data
  // file even after retrying; they are kept in memory and saved later.
  std::optional<std::string> history_not_saved{};

  bool operator==(const ReclaimOutcome&) const = default;
};

// {"records", "reclaimedBytes", "failedCount"}, and "historyNotSaved" when
// the records could not be saved.
[[nodiscard]] std::expected<domain::Json, std::string> to_json(const ReclaimOutcome& outcome);

// The outcome so far, shared by the worker and the command. If copying into
// it ever fails midway, the slot is marked unusable: the worker stops
// writing it and the command reads it as empty.
class ProgressSlot {
 public:
  void publish(const ReclaimOutcome& outcome);
  // The last snapshot, or an empty outcome when there is none or the slot
  // is unusable.
  ReclaimOutcome snapshot() const;
  bool unusable() const;

 private:
  mutable std::mutex mutex_;
  std::optional<ReclaimOutcome> content_;  // guarded by mutex_
  bool unusable_ = false;                  // guarded by mutex_
};

}  // namespace quillbay::reclaim
