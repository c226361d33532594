// The window frame's light or dark look, following the page's theme.
#pragma once

#include <optional>
#include <string_view>

namespace quillbay::shell {

// Whether GTK should draw the frame dark for the page's theme: "light" and
// "dark" decide; "system" (and anything else) keeps the desktop's own value.
[[nodiscard]] bool frame_prefers_dark(std::string_view page_theme, bool desktop_prefers_dark);

// Sets gtk-application-prefer-dark-theme for this process, so the title
// bar's buttons stay readable over the page. The desktop's value is read the
// first time and given back whenever the page follows the system again.
// Main thread only, after GTK has started.
class FrameTheme {
 public:
  void follow(std::string_view page_theme);

 private:
  std::optional<bool> desktop_prefers_dark_;
};

}  // namespace quillbay::shell
