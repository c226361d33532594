// The interactive picker drawn full screen with ncurses: the thin part
// that reads keys and draws what a PickerList says. Plain terminfo only
// (no mouse), so it works over ssh.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "cli/picker_list.h"

namespace quillbay::cli {

// The lines shown for a terminal `width` columns wide: the columns'
// heading, then one line per entry of the list, in the entries' order.
// Lines must be terminal-safe and no wider than `width`.
using PickerLines = std::function<std::vector<std::string>(std::size_t width)>;

struct PickerEnd {
  PickerStep step = PickerStep::Cancel;  // Review or Cancel
  // The signal that ended the picker (SIGINT for Ctrl+C); 0 when a key did.
  int signal = 0;
};

// Runs `list` on the terminal of standard input and output until the user
// asks for the review or cancels, or SIGINT, SIGTERM, SIGHUP or SIGQUIT
// arrives. On every way out the terminal is left in the mode, screen and
// cursor it had, and the signals' earlier handlers are back. Fails with the
// user's message, touching nothing, when the terminal cannot be used.
[[nodiscard]] std::expected<PickerEnd, std::string> run_picker(PickerList& list, const std::string& title,
                                                               const PickerLines& lines);

}  // namespace quillbay::cli
