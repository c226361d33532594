// The one-line progress report a scan writes to a terminal's standard
// error: phase, items found and bytes, redrawn in place at most ten times a
// second.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "domain/records.h"

namespace quillbay::cli {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMinInterval{100};

  // `width` is the terminal's width in columns; the line stays shorter.
  explicit ProgressLine(std::size_t width) : width_(width) {}

  // The text that redraws the line for this "scan://progress" payload, or
  // nothing when the line was drawn less than kMinInterval before `now`.
  std::optional<std::string> update(const domain::Json& progress, Clock::time_point now);

  // The text that erases the line; empty when nothing was drawn.
  std::string clear() const;

 private:
  std::size_t width_;
  std::optional<Clock::time_point> drawn_at_;
};

}  // namespace quillbay::cli
