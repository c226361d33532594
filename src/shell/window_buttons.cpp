/*
 * Splits a decoration layout at its first colon into a left and a right half. Each half is kept
 * only when one of its comma-separated names is a button drawn here, with the colon put back on
 * its side. button_sides then reports which halves were kept.
 */
#include "shell/window_buttons.h"

#include <array>

namespace quillbay::shell {
namespace {

constexpr std::array<std::string_view, 4> kDrawnButtons = {"icon", "minimize", "maximize", "close"};

// Checks one name per comma; an empty name, as in "minimize,,close", matches nothing and the scan
// goes on.
bool shows_a_button(std::string_view side) {
  while (!side.empty()) {
    const auto comma = side.find(',');
    const std::string_view name = side.substr(0, comma);
    for (const std::string_view drawn : kDrawnButtons) {
      if (name == drawn) return true;
    }
    if (comma == std::string_view::npos) break;
    side.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

WindowButtonLayout split_decoration_layout(std::string_view decoration_layout) {
  const auto colon = decoration_layout.find(':');
  const std::string_view left = decoration_layout.substr(0, colon);
  // Without a colon everything counts as left: "close" gives start "close:" and an empty end.
  const std::string_view right =
      colon == std::string_view::npos ? std::string_view() : decoration_layout.substr(colon + 1);
  WindowButtonLayout layout;
  if (shows_a_button(left)) layout.start = std::string(left) + ":";
  if (shows_a_button(right)) layout.end = ":" + std::string(right);
  return layout;
}

std::string_view button_sides(const WindowButtonLayout& layout) {
  if (!layout.start.empty()) return layout.end.empty() ? "start" : "both";
  return layout.end.empty() ? "none" : "end";
}

}  // namespace quillbay::shell
