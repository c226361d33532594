// A reclaim hold: while any exists, the reclaim-in-progress flag stays
// raised and no scan or second reclaim may start.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillbay::reclaim {

class HoldReclaiming {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  using Count = std::shared_ptr<std::atomic<std::uint64_t>>;

  // The first hold of a reclaim: raises the flag, or gives nothing when it
  // was already raised.
  static std::optional<HoldReclaiming> acquire(Flag flag, Count holders);
  // A further hold on a reclaim already under way (the worker's own).
  static HoldReclaiming join(Flag flag, Count holders);

  HoldReclaiming(HoldReclaiming&& other) noexcept;
  HoldReclaiming& operator=(HoldReclaiming&&) = delete;
  HoldReclaiming(const HoldReclaiming&) = delete;
  HoldReclaiming& operator=(const HoldReclaiming&) = delete;
  // Releasing the last hold lowers the flag.
  ~HoldReclaiming();

 private:
  HoldReclaiming(Flag flag, Count holders);

  Flag flag_;
  Count holders_;
};

}  // namespace quillbay::reclaim
