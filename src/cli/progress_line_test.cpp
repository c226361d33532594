/*
 * Checks the throttle and the cut. The first update always draws, and a later one inside
 * kMinInterval of the last drawing returns nothing. The line also stays one column narrower than
 * the terminal.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace quillbay::cli {
namespace {

using namespace std::chrono_literals;

domain::Json progress(std::uint64_t items, std::uint64_t bytes) {
  return {{"scanId", 1},
          {"phase", "Scanning JavaScript projects"},
          {"itemsDiscovered", items},
          {"bytesDiscovered", bytes},
          {"currentPath", "/somewhere"}};
}

TEST(CliProgressLine, RedrawsAtMostTenTimesASecond) {
  ProgressLine line(200);
  EXPECT_EQ(line.clear(), "") << "nothing drawn, nothing to erase";
  const ProgressLine::Clock::time_point start{};
  EXPECT_EQ(line.update(progress(1, 1500), start), "\r\x1b[KScanning JavaScript projects · 1 item · 1.5 KB");
  EXPECT_FALSE(line.update(progress(2, 3000), start + 50ms));
  EXPECT_FALSE(line.update(progress(3, 4500), start + 99ms));
  EXPECT_EQ(line.update(progress(4, 6000), start + 100ms), "\r\x1b[KScanning JavaScript projects · 4 items · 6.0 KB");
  // At 150ms only 50ms have passed since the drawing at 100ms, so nothing is drawn; 200ms is a
  // full interval later.
  EXPECT_FALSE(line.update(progress(5, 6000), start + 150ms)) << "the interval counts from the last drawing";
  EXPECT_TRUE(line.update(progress(5, 6000), start + 200ms));
  EXPECT_EQ(line.clear(), "\r\x1b[K");
}

TEST(CliProgressLine, StaysNarrowerThanTheTerminal) {
  ProgressLine line(12);
  // Width 12 leaves 11 code points, and width 0 leaves only the erase sequence.
  EXPECT_EQ(line.update(progress(1, 1), {}), "\r\x1b[KScanning Ja");
  ProgressLine tiny(0);
  EXPECT_EQ(tiny.update(progress(1, 1), {}), "\r\x1b[K");
}

}  // namespace
}  // namespace quillbay::cli
