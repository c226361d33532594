/*
 * Opens help and the About dialog for a parent window. show_help tries each entry of kHelpUris in
 * order and shows an information dialog only when none of them opens. show_about keeps at most one
 * About dialog per parent: the open dialog is stored as object data under kAboutKey on the parent
 * and cleared when the dialog is destroyed.
 */
#include "shell/help_and_about.h"

namespace quillbay::shell {
namespace {

constexpr char kName[] = "Quillbay";
constexpr char kSummary[] =
    "Finds the disk space held by development artefacts (dependency folders, build outputs, tool caches, "
    "Xcode data) and gives it back safely, through the Trash.";
constexpr char kWebsite[] = "https://quillbay.io/";
constexpr char kCopyright[] = "© The Quillbay developers";
constexpr char kAboutKey[] = "quillbay-about";

}  // namespace

void show_help(GtkWindow* parent) {
  // The first URI that opens ends the call, so later entries act only as fallbacks.
  for (const char* uri : kHelpUris) {
    if (gtk_show_uri_on_window(parent, uri, gtk_get_current_event_time(), nullptr)) return;
  }
  // Reached only after every URI has failed.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_CLOSE, "Help could not be opened");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "This desktop has no help browser or web browser. Read the manual in a terminal with “man quillbay”, "
      "or visit %s.",
      kHelpUris[1]);
  gtk_window_set_title(GTK_WINDOW(dialog), "Quillbay Help");
  // Any response, including Close, destroys the dialog, so nothing else has to free it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void show_about(GtkWindow* parent) {
  // One About window at a time: asking again brings it forward.
  if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(parent), kAboutKey))) {
    gtk_window_present(open);
    return;
  }
  GtkWidget* about = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about);
  gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
  gtk_about_dialog_set_program_name(dialog, kName);
  gtk_about_dialog_set_version(dialog, QUILLBAY_VERSION);
  gtk_about_dialog_set_comments(dialog, kSummary);
  gtk_about_dialog_set_website(dialog, kWebsite);
  gtk_about_dialog_set_website_label(dialog, "quillbay.io");
  gtk_about_dialog_set_copyright(dialog, kCopyright);
  gtk_about_dialog_set_license_type(dialog, GTK_LICENSE_MIT_X11);
  // The picture is the window's own icon (main_window.cpp makes it every
  // window's default), so it shows even when Quillbay is not installed.
  GList* icons = gtk_window_get_default_icon_list();
  if (icons != nullptr) {
    // The last entry of the default icon list is used. The list is freed but its pixbufs are not,
    // since they remain GTK's.
    GdkPixbuf* largest = static_cast<GdkPixbuf*>(g_list_last(icons)->data);
    gtk_about_dialog_set_logo(dialog, largest);
    g_list_free(icons);
  }
  // The dialog is stored before it is shown, so a second request made while it is open finds it
  // and presents it.
  g_object_set_data(G_OBJECT(parent), kAboutKey, about);
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  // Clearing the key on destroy, whether the dialog closed through a response or died with its
  // parent, lets the next request build a new dialog.
  g_signal_connect(about, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer window) {
                     g_object_set_data(G_OBJECT(window), kAboutKey, nullptr);
                   }),
                   parent);
  gtk_widget_show(about);
}

}  // namespace quillbay::shell
