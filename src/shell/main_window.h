// The application's one window: the page fills it, and the window buttons
// float over its top corners, on the sides the desktop puts them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillbay::shell {

struct MainWindow {
  GtkWindow* window;
  WebKitWebView* view;  // owned by the window
};

// Builds the window of `application`, not yet shown, with a web view in
// `context` that may only show the page's own origin, opens no other window
// and has no context menu. The page is not loaded yet.
[[nodiscard]] MainWindow create_main_window(GtkApplication* application, WebKitWebContext* context,
                                            bool controlled_by_automation);

}  // namespace quillbay::shell
