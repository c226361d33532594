/*
 * acquire sets the activity's flag by compare-and-swap from false, so it fails while another hold
 * exists; the destructor clears the flag again.
 */
#include "reclaim/hold.h"

namespace quillbay::reclaim {

std::optional<HoldReclaiming> HoldReclaiming::acquire(std::shared_ptr<ReclaimActivity> activity) {
  bool held = false;
  if (!activity->held_.compare_exchange_strong(held, true, std::memory_order_acq_rel)) return std::nullopt;
  return HoldReclaiming(std::move(activity));
}

HoldReclaiming::~HoldReclaiming() {
  if (activity_) activity_->held_.store(false, std::memory_order_release);  // unless moved from
}

}  // namespace quillbay::reclaim
