/*
 * Maps the page's theme onto GTK's process-wide dark-theme setting, remembering the desktop's own
 * value so "system" can restore it.
 */
#include "shell/window_theme.h"

#include <gtk/gtk.h>

namespace quillbay::shell {
namespace {

constexpr char kPreferDark[] = "gtk-application-prefer-dark-theme";

}  // namespace

bool frame_prefers_dark(std::string_view page_theme, bool desktop_prefers_dark) {
  if (page_theme == "dark") return true;
  if (page_theme == "light") return false;
  return desktop_prefers_dark;
}

void FrameTheme::follow(std::string_view page_theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  // Read only once, before this class first overwrites the setting; later reads would see its own
  // value.
  if (!desktop_prefers_dark_) {
    gboolean desktop = FALSE;
    g_object_get(settings, kPreferDark, &desktop, nullptr);
    desktop_prefers_dark_ = desktop != FALSE;
  }
  const gboolean wanted = frame_prefers_dark(page_theme, *desktop_prefers_dark_) ? TRUE : FALSE;
  gboolean current = FALSE;
  g_object_get(settings, kPreferDark, &current, nullptr);
  // Set only on change, leaving the settings untouched otherwise.
  if (current != wanted) g_object_set(settings, kPreferDark, wanted, nullptr);
}

}  // namespace quillbay::shell
