// Whether a reclaim is under way, and the holds that keep it so.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

namespace quillbay::reclaim {

// The reclaim-in-progress flag, shared by the state and the hold: a reclaim
// is in progress exactly while its hold exists. Moving a hold moves it.
class ReclaimActivity {
 public:
  [[nodiscard]] bool in_progress() const { return held_.load(std::memory_order_acquire); }

 private:
  friend class HoldReclaiming;
  std::atomic<bool> held_{false};
};

// The hold of one reclaim: while it exists, no scan or second reclaim may
// start.
class HoldReclaiming {
 public:
  // The hold of a new reclaim, or nothing when a reclaim is already in
  // progress.
  static std::optional<HoldReclaiming> acquire(std::shared_ptr<ReclaimActivity> activity);

  HoldReclaiming(HoldReclaiming&& other) noexcept = default;
  HoldReclaiming& operator=(HoldReclaiming&&) = delete;
  HoldReclaiming(const HoldReclaiming&) = delete;
  HoldReclaiming& operator=(const HoldReclaiming&) = delete;
  // Releasing the hold ends the reclaim.
  ~HoldReclaiming();

 private:
  explicit HoldReclaiming(std::shared_ptr<ReclaimActivity> activity) : activity_(std::move(activity)) {}

  std::shared_ptr<ReclaimActivity> activity_;
};

}  // namespace quillbay::reclaim
