// The folder picker of GTK: a native file chooser in select-folder mode.
#pragma once

#include <gtk/gtk.h>

#include "platform/folder_picker.h"

namespace quillbay::shell {

// Opens the chooser modal over `application`'s active window (or on its own
// when there is none).
class GtkFolderPicker final : public platform::FolderPicker {
 public:
  explicit GtkFolderPicker(GtkApplication* application) : application_(application) {}

  void pick_folder(Done done) override;

 private:
  GtkApplication* application_;
};

}  // namespace quillbay::shell
