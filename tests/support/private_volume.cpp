/*
 * Builds a 64 MB ext4 image in its own temporary folder and loop-mounts it with one chained shell
 * command. It leaves problem_ set and mounts nothing when not root or when any step fails.
 */
#include "support/private_volume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace quillbay::testing {

PrivateVolume::PrivateVolume() : mount_point_(dir_ / "volume") {
  if (::geteuid() != 0) {
    problem_ = "mounting a file system of the test's own needs root";
    return;
  }
  std::filesystem::create_directory(mount_point_);
  const std::string image = dir_ / "volume.img";
  const std::string command = "truncate -s 64M '" + image + "' && mkfs.ext4 -q -F '" + image + "' && mount -o loop '" +
                              image + "' '" + mount_point_ + "'";
  if (std::system(command.c_str()) != 0) {
    problem_ = "could not make and mount an ext4 file system: " + command;
    return;
  }
  mounted_ = true;
  ::chmod(mount_point_.c_str(), 0755);
}

PrivateVolume::~PrivateVolume() {
  if (!mounted_) return;
  // This body runs before dir_ is destroyed, so the volume is unmounted before TempDir removes the
  // image.
  [[maybe_unused]] const int status = std::system(("umount '" + mount_point_ + "'").c_str());
}

}  // namespace quillbay::testing
