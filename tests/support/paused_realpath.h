// Holds a call of realpath on demand, to show which locks a thread holds
// while it resolves paths. The test binary that links this replaces
// realpath; it behaves as usual until a PausedRealpath is armed.
#pragma once

#include <chrono>
#include <string>

namespace quillbay::testing {

// At most one may exist at a time.
class PausedRealpath {
 public:
  PausedRealpath();
  // Releases a held call and disarms.
  ~PausedRealpath();
  PausedRealpath(const PausedRealpath&) = delete;
  PausedRealpath& operator=(const PausedRealpath&) = delete;

  // From now on, the first call of realpath for `path` (on any thread)
  // waits until release().
  void arm(const std::string& path);
  // Whether a call arrived and is waiting, within `limit`.
  bool wait_for_arrival(std::chrono::milliseconds limit);
  void release();
};

}  // namespace quillbay::testing
