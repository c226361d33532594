/*
 * Serializes a reclaim outcome to JSON and implements the mutex-guarded progress slot: publish
 * copies a whole outcome in, and snapshot copies it out or yields an empty outcome.
 */
#include "reclaim/outcome.h"

namespace quillbay::reclaim {

std::expected<domain::Json, std::string> to_json(const ReclaimOutcome& outcome) {
  domain::Json records = domain::Json::array();
  for (const domain::ReclaimRecord& record : outcome.records) {
    auto written = domain::to_json(record);
    // One unwritable record fails the whole outcome with that record's error.
    if (!written) return std::unexpected(written.error());
    records.push_back(std::move(*written));
  }
  domain::Json json = domain::Json::object();
  json["records"] = std::move(records);
  json["reclaimedBytes"] = outcome.reclaimed_bytes;
  json["failedCount"] = outcome.failed_count;
  if (outcome.history_not_saved) json["historyNotSaved"] = *outcome.history_not_saved;
  return json;
}

void ProgressSlot::publish(const ReclaimOutcome& outcome) {
  std::lock_guard lock(mutex_);
  if (unusable_) return;
  try {
    content_ = outcome;
  } catch (...) {
    // A throwing copy assignment can leave content_ partly assigned, so later snapshots return
    // empty; the exception still reaches the caller.
    unusable_ = true;
    throw;
  }
}

ReclaimOutcome ProgressSlot::snapshot() const {
  std::lock_guard lock(mutex_);
  if (unusable_ || !content_) return {};
  return *content_;
}

bool ProgressSlot::unusable() const {
  std::lock_guard lock(mutex_);
  return unusable_;
}

}  // namespace quillbay::reclaim
