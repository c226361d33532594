/*
 * Gives tests a second file system for one scope. Mount wraps a single mount call and detaches it
 * at the end. Ext4Volume makes an image with truncate, formats it as ext4 and loop-mounts it
 * through the shell, keeping the first failure in problem_ instead of throwing.
 */
#include "support/mounts.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace quillbay::testing {
namespace {

// Runs a shell command line of fixed words and paths made by the test.
bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

Mount::Mount(const std::string& source, const std::string& target, const char* type, unsigned long flags)
    : target_(target), mounted_(::mount(source.c_str(), target.c_str(), type, flags, nullptr) == 0) {}

Mount::~Mount() {
  // MNT_DETACH unmounts lazily, so a file still open in the mount does not block the unmount.
  if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
}

Ext4Volume::Ext4Volume(const std::string& folder, unsigned megabytes)
    : image_(folder + "/volume.img"), root_(folder + "/mnt") {
  make_dirs(root_);
  if (!run_quietly("truncate -s " + std::to_string(megabytes) + "M '" + image_ + "'") ||
      !run_quietly("mkfs.ext4 -q -F -m 0 '" + image_ + "'")) {
    problem_ = "could not make an ext4 image (mkfs.ext4 from e2fsprogs)";
    return;
  }
  mounted_ = run_quietly("mount -o loop '" + image_ + "' '" + root_ + "'");
  if (!mounted_) problem_ = "could not loop-mount the image (needs root and a loop device)";
}

Ext4Volume::~Ext4Volume() {
  if (mounted_) run_quietly("umount '" + root_ + "'");
  ::unlink(image_.c_str());
}

}  // namespace quillbay::testing
