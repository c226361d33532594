#include "cli/picker_screen.h"

#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/format.h"

namespace quillbay::cli {
namespace {

using Code = PickerKey::Code;

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// How long a key is waited for before the signals are looked at again.
constexpr int kKeyWaitMs = 150;
// How long after Escape a key still counts as part of one key's sequence.
constexpr int kEscapeDelayMs = 25;
constexpr int kControlC = 3;

// A signal handler can only leave a mark where the loop will look: this is
// the one value shared that way.
volatile std::sig_atomic_t caught_signal = 0;

void note_signal(int number) { caught_signal = number; }

// Our handlers for the signals that end the picker while it runs, the
// earlier ones back when it ends. Installed before ncurses starts, which
// then leaves these signals to us.
class SignalNotes {
 public:
  SignalNotes() {
    caught_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &action, &earlier_[i]);
  }
  ~SignalNotes() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &earlier_[i], nullptr);
  }
  SignalNotes(const SignalNotes&) = delete;
  SignalNotes& operator=(const SignalNotes&) = delete;

 private:
  std::array<struct sigaction, kEndingSignals.size()> earlier_{};
};

// The locale's character type while the screen is up, so ncurses draws
// UTF-8; the program's own locale again afterwards.
class CharacterLocale {
 public:
  CharacterLocale() {
    if (const char* current = std::setlocale(LC_CTYPE, nullptr)) earlier_ = current;
    std::setlocale(LC_CTYPE, "");
  }
  ~CharacterLocale() { std::setlocale(LC_CTYPE, earlier_.c_str()); }
  CharacterLocale(const CharacterLocale&) = delete;
  CharacterLocale& operator=(const CharacterLocale&) = delete;

 private:
  std::string earlier_ = "C";
};

// ncurses on standard input and output, in raw mode with the cursor hidden;
// endwin puts the terminal's mode, screen and cursor back.
class Screen {
 public:
  Screen() {
    std::fflush(stdout);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return;
    // A terminal that cannot move its cursor ("dumb") would show a jumble.
    if (tigetstr("cup") == nullptr) {
      end();
      return;
    }
    raw();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(kEscapeDelayMs);
    wtimeout(stdscr, kKeyWaitMs);
    cursor_ = curs_set(0);
  }
  ~Screen() {
    if (screen_ == nullptr) return;
    if (cursor_ != ERR) curs_set(cursor_);
    end();
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool usable() const { return screen_ != nullptr; }

 private:
  void end() {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    std::fflush(stdout);
  }

  SCREEN* screen_ = nullptr;
  int cursor_ = ERR;
};

std::size_t columns() { return static_cast<std::size_t>(std::max(COLS, 1)); }

// Rows left for the list under the title and the heading, above the
// line of keys.
std::size_t list_height() { return static_cast<std::size_t>(std::max(LINES - 3, 1)); }

void put_line(int row, const std::string& text, attr_t attributes = A_NORMAL, bool full_width = false) {
  std::string line = cut_end(text, columns());
  if (full_width) line.append(columns() - display_width(line), ' ');
  attr_set(attributes, 0, nullptr);
  mvaddstr(row, 0, line.c_str());
  attr_set(A_NORMAL, 0, nullptr);
}

std::string title_line(const PickerList& list, const std::string& title) {
  std::string line = title + " · " + std::to_string(list.selected_count()) + " of " +
                     count_of(list.entry_count(), "item", "items") + " selected";
  if (list.selected_count() > 0) line += " (" + format_bytes(list.selected_bytes()) + ")";
  return line;
}

std::string key_line(const PickerList& list) {
  if (list.typing_filter()) return "/" + terminal_safe(list.filter());
  if (!list.notice().empty()) return list.notice();
  const std::string keys = "Space select · a all · / filter · Enter review · q quit";
  if (list.filter().empty()) return keys;
  return "Filter \"" + terminal_safe(list.filter()) + "\" (Esc clears) · " + keys;
}

void draw(const PickerList& list, const std::string& title, const std::vector<std::string>& lines) {
  erase();
  put_line(0, title_line(list, title), A_BOLD);
  if (!lines.empty()) put_line(1, "    " + lines.front(), A_BOLD);
  const auto& shown = list.shown();
  if (shown.empty()) put_line(2, "No item matches the filter.");
  const std::size_t end = std::min(shown.size(), list.top() + list_height());
  for (std::size_t position = list.top(); position < end; ++position) {
    const std::size_t entry = shown[position];
    const std::string box = list.is_selected(entry) ? "[x] " : "[ ] ";
    const bool under_cursor = list.cursor() == position;
    put_line(static_cast<int>(position - list.top()) + 2, box + lines[entry + 1], under_cursor ? A_REVERSE : A_NORMAL,
             under_cursor);
  }
  put_line(LINES - 1, key_line(list), list.notice().empty() ? A_NORMAL : A_BOLD);
  refresh();
}

std::optional<PickerKey> key_of(int typed) {
  switch (typed) {
    case KEY_UP:
      return PickerKey{Code::Up};
    case KEY_DOWN:
      return PickerKey{Code::Down};
    case KEY_PPAGE:
      return PickerKey{Code::PageUp};
    case KEY_NPAGE:
      return PickerKey{Code::PageDown};
    case KEY_HOME:
      return PickerKey{Code::Home};
    case KEY_END:
      return PickerKey{Code::End};
    case KEY_ENTER:
    case '\n':
    case '\r':
      return PickerKey{Code::Enter};
    case 27:
      return PickerKey{Code::Escape};
    case KEY_BACKSPACE:
    case 127:
    case '\b':
      return PickerKey{Code::Backspace};
    case kControlC:
      return PickerKey{Code::Interrupt};
    default:
      break;
  }
  if (typed < 0 || typed > 0xFF) return std::nullopt;
  return PickerKey{Code::Character, static_cast<char>(typed)};
}

std::expected<PickerEnd, std::string> show(PickerList& list, const std::string& title, const PickerLines& lines) {
  const CharacterLocale locale;
  const Screen screen;
  if (!screen.usable()) {
    const char* term = std::getenv("TERM");
    return std::unexpected("cannot draw on this terminal (TERM=" + std::string(term != nullptr ? term : "") +
                           "): it needs one that can move its cursor");
  }
  std::size_t width = 0;
  std::vector<std::string> shown_lines;
  for (;;) {
    if (caught_signal != 0) return PickerEnd{PickerStep::Cancel, caught_signal};
    if (width != columns()) {
      width = columns();
      shown_lines = lines(width > 4 ? width - 4 : 1);
    }
    list.set_height(list_height());
    draw(list, title, shown_lines);
    const auto key = key_of(getch());
    if (!key) continue;
    const PickerStep step = list.press(*key);
    if (step == PickerStep::Continue) continue;
    return PickerEnd{step, key->code == Code::Interrupt ? SIGINT : 0};
  }
}

}  // namespace

std::expected<PickerEnd, std::string> run_picker(PickerList& list, const std::string& title, const PickerLines& lines) {
  std::expected<PickerEnd, std::string> end;
  {
    const SignalNotes signals;
    end = show(list, title, lines);
  }
  // A signal that came as the screen closed still counts.
  if (end && caught_signal != 0) end = PickerEnd{PickerStep::Cancel, caught_signal};
  return end;
}

}  // namespace quillbay::cli
