// Where the window buttons go: the desktop's gtk-decoration-layout split
// into the buttons at the start of the title bar and those at its end.
#pragma once

#include <string>
#include <string_view>

namespace quillbay::shell {

struct WindowButtonLayout {
  std::string start;  // a decoration layout for the bar at the start, e.g. "close,minimize:"; empty when none show
  std::string end;    // a decoration layout for the bar at the end, e.g. ":minimize,close"; empty when none show
};

// Splits `decoration_layout` ("left buttons:right buttons", names separated
// by commas) into one layout per side. A side shows buttons only when it
// names one GTK draws for this window: icon, minimize, maximize or close;
// "menu", "appmenu", "spacer" and unknown names alone leave it empty.
[[nodiscard]] WindowButtonLayout split_decoration_layout(std::string_view decoration_layout);

// Which sides hold buttons, as the page reads it: "start", "end", "both" or "none".
[[nodiscard]] std::string_view button_sides(const WindowButtonLayout& layout);

}  // namespace quillbay::shell
