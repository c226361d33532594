// Reveal in the file manager on Linux.
#pragma once

#include "platform/services.h"

namespace quillbay::platform {

// Asks the desktop's file manager, over the session bus, to show the folder
// that contains a path with the entry selected
// (org.freedesktop.FileManager1.ShowItems, waiting at most two seconds for
// its answer). When no file manager answers (none runs, or there is no
// session bus) it opens the containing folder in the default application
// for folders instead; when that fails too, the failure is GIO's message.
// Blocks the calling thread while it waits. Holds no state.
class FileManagerReveal final : public Reveal {
 public:
  [[nodiscard]] std::expected<void, std::string> reveal(const std::string& path) override;
};

}  // namespace quillbay::platform
