/*
 * Checks split_decoration_layout and button_sides together against a table of desktop layouts,
 * each row giving the expected start, end and sides.
 */
#include "shell/window_buttons.h"

#include <gtest/gtest.h>

namespace quillbay::shell {
namespace {

TEST(WindowButtons, FollowTheDesktopsDecorationLayout) {
  struct Case {
    const char* desktop;
    const char* start;
    const char* end;
    const char* sides;
  };
  // Rows cover a side holding only menu or appmenu, an empty string, a missing colon, and spacer
  // or unknown names beside a real button.
  const Case cases[] = {
      {"appmenu:close", "", ":close", "end"},  // GNOME's default
      {"menu:minimize,maximize,close", "", ":minimize,maximize,close", "end"},
      {"close,minimize,maximize:", "close,minimize,maximize:", "", "start"},
      {"close:maximize", "close:", ":maximize", "both"},
      {"icon:close", "icon:", ":close", "both"},
      {"menu:", "", "", "none"},
      {"", "", "", "none"},
      {"close", "close:", "", "start"},  // no colon: all on the left
      {"spacer,close,unknown:menu,spacer", "spacer,close,unknown:", "", "start"},
      {"minimize,,close:", "minimize,,close:", "", "start"},
  };
  for (const Case& c : cases) {
    const auto layout = split_decoration_layout(c.desktop);
    // Streaming the input names the failing row.
    EXPECT_EQ(layout.start, c.start) << c.desktop;
    EXPECT_EQ(layout.end, c.end) << c.desktop;
    EXPECT_EQ(button_sides(layout), c.sides) << c.desktop;
  }
}

}  // namespace
}  // namespace quillbay::shell
