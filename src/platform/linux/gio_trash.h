// The move to the Trash on Linux.
#pragma once

#include "platform/services.h"

namespace quillbay::platform {

// Moves a path to the user's Trash with GIO's g_file_trash, following the
// freedesktop.org Trash layout: the home Trash ($XDG_DATA_HOME/Trash) for
// paths on the home folder's file system, the volume's .Trash-<uid> folder
// elsewhere. It never copies between file systems. The failure text is
// GIO's own message. Holds no state; safe to call from any thread.
class GioTrash final : public Trash {
 public:
  [[nodiscard]] std::expected<void, std::string> move_to_trash(const std::string& path) override;
};

}  // namespace quillbay::platform
