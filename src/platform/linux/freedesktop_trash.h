// The move to the Trash on Linux.
#pragma once

#include <string>

#include "platform/services.h"

namespace quillbay::platform {

// Moves folders to the freedesktop.org Trash, where file managers list them
// and can restore them: the home Trash (<user data folder>/Trash) for paths
// on the home folder's file system, otherwise the volume's own
// <mount>/.Trash/<uid> or <mount>/.Trash-<uid>. Each move is one rename
// relative to the open parent folder, and what arrives in the Trash is
// checked against the expected folder and put back if it is anything else.
// It never copies between file systems. Putting back is the same rename the
// other way, refused rather than replacing anything at the original path.
// Holds no state beyond the two folders it was given; safe to call from any
// thread.
class FreedesktopTrash final : public Trash {
 public:
  FreedesktopTrash(std::string home, std::string user_data_dir)
      : home_(std::move(home)), user_data_dir_(std::move(user_data_dir)) {}

  [[nodiscard]] std::expected<TrashedEntry, TrashFailure> move_to_trash(const std::string& path,
                                                                        const domain::DirIdentity& expected) override;
  [[nodiscard]] std::expected<void, std::string> check_place(const std::string& entry) override;
  [[nodiscard]] bool holds(const std::string& entry, const std::string& original_path,
                           const std::optional<domain::DirIdentity>& expected) override;
  [[nodiscard]] std::optional<TrashedEntry> find_entry(const std::string& original_path,
                                                       const domain::DirIdentity& expected) override;
  [[nodiscard]] std::expected<void, RestoreFailure> restore(
      const std::string& entry, const std::string& original_path,
      const std::optional<domain::DirIdentity>& expected) override;
  [[nodiscard]] std::expected<void, EraseFailure> erase(const std::string& entry, const std::string& original_path,
                                                        const domain::DirIdentity& expected) override;

 private:
  std::string home_;
  std::string user_data_dir_;
};

}  // namespace quillbay::platform
