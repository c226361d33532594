// A point where a background thread stops until the test lets it on, so a
// test can act while a scan or a reclaim is under way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/scan_commands.h"

namespace quillbay::testing {

class Gate {
 public:
  // Called by the background thread: marks the arrival and waits until the
  // gate opens or `give_up` (when given) is raised.
  void arrive_and_wait(const std::atomic<bool>* give_up = nullptr);
  void wait_for_arrival();
  void open();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

// A scan runner that stops at `gate` before the production run; cancelling
// the scan lets it through.
app::ScanRunner gated_scan_runner(Gate& gate);

}  // namespace quillbay::testing
