/*
 * Shows a modal native chooser in select-folder mode and, once the dialog answers, hands the
 * chosen path (or nothing) to the caller's Done callback. pick_folder moves the callback to the
 * heap and passes it as the signal's user data. on_response takes it back into a unique_ptr, so it
 * is freed after its single call.
 */
#include "shell/gtk_folder_picker.h"

#include <memory>
#include <utility>

namespace quillbay::shell {
namespace {

constexpr char kTitle[] = "Choose a folder that contains your projects";

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<platform::FolderPicker::Done> done(static_cast<platform::FolderPicker::Done*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  // Drops the reference that gtk_file_chooser_native_new returned. The dialog is not touched after
  // this point.
  g_object_unref(dialog);
  (*done)(std::move(path));
}

}  // namespace

void GtkFolderPicker::pick_folder(Done done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(kTitle, gtk_application_get_active_window(application_),
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Done(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace quillbay::shell
