// Asking the user to choose a folder, for the page's "add a scan root".
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillbay::platform {

// Shows the desktop's folder chooser over the application's window.
class FolderPicker {
 public:
  // The chosen folder's path, or nothing when the user cancelled.
  using Done = std::function<void(std::optional<std::string> path)>;

  virtual ~FolderPicker() = default;
  // Opens the chooser and returns at once; `done` is called exactly once, on
  // the main thread, when the user has answered.
  virtual void pick_folder(Done done) = 0;
};

}  // namespace quillbay::platform
