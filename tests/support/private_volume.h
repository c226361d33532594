// A small ext4 file system of the test's own, loop-mounted in a temporary
// folder, for cases that depend on what nothing else on the machine may
// disturb (which inode number the next folder gets).
#pragma once

#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace quillbay::testing {

// Mounts a fresh 64 MB ext4 on construction and unmounts it on
// destruction. Needs root and the loop driver, as CI has; `problem()` says
// what failed otherwise (empty when mounted).
class PrivateVolume {
 public:
  PrivateVolume();
  ~PrivateVolume();
  PrivateVolume(const PrivateVolume&) = delete;
  PrivateVolume& operator=(const PrivateVolume&) = delete;

  const std::string& problem() const { return problem_; }
  const std::string& path() const { return mount_point_; }
  std::string operator/(std::string_view relative) const { return mount_point_ + "/" + std::string(relative); }

 private:
  TempDir dir_;
  std::string mount_point_;
  std::string problem_;
  bool mounted_ = false;
};

}  // namespace quillbay::testing
