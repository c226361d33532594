// Mounts made by a test, for cases that need a second file system: a mount
// point inside a folder, or exact free-space figures. Mounting needs root,
// which the tests have in CI.
#pragma once

#include <string>

namespace quillbay::testing {

// Mounts on `target` for the life of the value (detached at the end).
class Mount {
 public:
  Mount(const std::string& source, const std::string& target, const char* type, unsigned long flags);
  ~Mount();
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_;
};

// A small ext4 file system of its own, made in an image file under `folder`
// and loop-mounted on `folder`/mnt for the life of the value.
class Ext4Volume {
 public:
  explicit Ext4Volume(const std::string& folder, unsigned megabytes = 32);
  ~Ext4Volume();
  Ext4Volume(const Ext4Volume&) = delete;
  Ext4Volume& operator=(const Ext4Volume&) = delete;

  bool mounted() const { return mounted_; }
  // Where it is mounted.
  const std::string& root() const { return root_; }
  // What went wrong when it is not mounted.
  const std::string& problem() const { return problem_; }

 private:
  std::string image_;
  std::string root_;
  bool mounted_ = false;
  std::string problem_;
};

}  // namespace quillbay::testing
