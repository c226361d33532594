// The main menu's Help and About, in the desktop's own style.
#pragma once

#include <gtk/gtk.h>

namespace quillbay::shell {

// Where Help looks, in order: the manual page (a help browser shows it),
// then the website's help page. Each is offered to the desktop's handler
// for its scheme.
inline constexpr const char* kHelpUris[] = {"man:quillbay(1)", "https://quillbay.io/help/"};

// Opens the help in the desktop's help browser or web browser; when the
// desktop has neither, says so in a dialog over `parent` that names the
// manual page to read in a terminal.
void show_help(GtkWindow* parent);

// The About dialog over `parent`: name, version, what Quillbay does, the
// website and the licence.
void show_about(GtkWindow* parent);

}  // namespace quillbay::shell
