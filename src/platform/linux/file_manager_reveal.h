// Reveal in the file manager on Linux.
#pragma once

#include <string>
#include <string_view>

#include "platform/services.h"

namespace quillbay::platform {

// Asks the desktop's file manager, over the session bus, to show the folder
// that contains a path with the entry selected
// (org.freedesktop.FileManager1.ShowItems, waiting at most two seconds for
// its answer). When no file manager answers (none runs, or there is no
// session bus) it opens the containing folder in the default application
// for folders instead. When that fails too, the message names the item and
// GIO's reason; with no application for folders at all, it gives the
// folder's path instead, for the user to open it some other way. Blocks the
// calling thread while it waits. Holds no state.
class FileManagerReveal final : public Reveal {
 public:
  [[nodiscard]] std::expected<void, std::string> reveal(const std::string& path) override;
};

// "Could not show {name} in Files: {reason}".
[[nodiscard]] std::string reveal_failure(std::string_view name, std::string_view reason);

// The failure when nothing on the desktop opens folders: names the folder
// that holds the item, so the user can open it some other way.
[[nodiscard]] std::string no_file_manager_failure(std::string_view name, std::string_view folder);

}  // namespace quillbay::platform
