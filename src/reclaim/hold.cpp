#include "reclaim/hold.h"

namespace quillbay::reclaim {

HoldReclaiming::HoldReclaiming(Flag flag, Count holders) : flag_(std::move(flag)), holders_(std::move(holders)) {
  holders_->fetch_add(1, std::memory_order_acq_rel);
}

std::optional<HoldReclaiming> HoldReclaiming::acquire(Flag flag, Count holders) {
  bool expected = false;
  if (!flag->compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return std::nullopt;
  return HoldReclaiming(std::move(flag), std::move(holders));
}

HoldReclaiming HoldReclaiming::join(Flag flag, Count holders) {
  return HoldReclaiming(std::move(flag), std::move(holders));
}

HoldReclaiming::HoldReclaiming(HoldReclaiming&& other) noexcept
    : flag_(std::move(other.flag_)), holders_(std::move(other.holders_)) {}

HoldReclaiming::~HoldReclaiming() {
  if (!holders_) return;  // moved from
  if (holders_->fetch_sub(1, std::memory_order_acq_rel) == 1) {
    flag_->store(false, std::memory_order_release);
  }
}

}  // namespace quillbay::reclaim
