/*
 * Keeps the picker's state and turns each key into a new state and a PickerStep. press clears the
 * notice, then hands the key to the list or the filter handler, both of which try move first for
 * cursor keys. cursor_ and top_ are positions in shown_, the entries whose folded text holds the
 * folded filter. set_filter rebuilds shown_, and move_cursor_to clamps and scrolls after every
 * change.
 */
#include "cli/picker_list.h"

#include <algorithm>

namespace quillbay::cli {
namespace {

using Code = PickerKey::Code;

// ASCII letters in lower case; other bytes, UTF-8 ones included, as they are.
std::string folded(std::string_view text) {
  // Works byte by byte, so UTF-8 sequences stay intact and only ASCII letters match without regard
  // to case.
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// `text` without its last character: a whole UTF-8 sequence, not one byte.
void drop_last_character(std::string& text) {
  // Pops bytes until one that is not a continuation byte (10xxxxxx) goes. For "bü", the second
  // byte of ü goes, then its lead byte, leaving "b". An empty string stays empty.
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0) != 0x80) return;
  }
}

// The cast makes bytes from 0x80 up, the parts of UTF-8 characters, count as text; control bytes
// such as tab, and DEL, do not.
bool is_typed_text(const PickerKey& key) {
  return key.code == Code::Character && static_cast<unsigned char>(key.character) >= 0x20 && key.character != 0x7F;
}

}  // namespace

// selected_ reads entries_.size() after the move because entries_ is declared first. Texts are
// folded once here, not on each filter key, and set_filter("") fills shown_ with every entry.
PickerList::PickerList(std::vector<PickerEntry> entries, std::size_t height)
    : entries_(std::move(entries)), selected_(entries_.size(), false), height_(std::max<std::size_t>(height, 1)) {
  for (const PickerEntry& entry : entries_) folded_.push_back(folded(entry.text));
  set_filter("");
}

std::optional<std::size_t> PickerList::cursor() const {
  if (shown_.empty()) return std::nullopt;
  return cursor_;
}

std::optional<std::size_t> PickerList::current() const {
  if (shown_.empty()) return std::nullopt;
  return shown_[cursor_];
}

std::vector<std::size_t> PickerList::selection() const {
  std::vector<std::size_t> chosen;
  for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
    if (selected_[entry]) chosen.push_back(entry);
  }
  return chosen;
}

// Moving to the same position reapplies the scroll rules for the new height.
void PickerList::set_height(std::size_t height) {
  height_ = std::max<std::size_t>(height, 1);
  move_cursor_to(cursor_);
}

// Interrupt is checked before the mode, so Ctrl+C cancels even while the filter is being typed.
PickerStep PickerList::press(const PickerKey& key) {
  notice_.clear();
  if (key.code == Code::Interrupt) return PickerStep::Cancel;
  if (!typing_filter_) return press_in_list(key);
  press_in_filter(key);
  return PickerStep::Continue;
}

PickerStep PickerList::press_in_list(const PickerKey& key) {
  // Cursor keys go first, so j, k, g and G never reach the character cases below.
  if (move(key)) return PickerStep::Continue;
  switch (key.code) {
    case Code::Enter:
      if (selected_count_ > 0) return PickerStep::Review;
      notice_ = "Select items with the space bar first.";
      return PickerStep::Continue;
    case Code::Escape:
      if (filter_.empty()) return PickerStep::Cancel;
      set_filter("");
      return PickerStep::Continue;
    case Code::Character:
      break;
    default:
      return PickerStep::Continue;
  }
  switch (key.character) {
    case ' ':
      if (const auto entry = current()) {
        toggle(*entry);
        // Moves down after toggling; on the last entry the clamp keeps the cursor there.
        move_cursor_to(cursor_ + 1);
      }
      break;
    case 'a':
      toggle_all_shown();
      break;
    case '/':
      typing_filter_ = true;
      break;
    case 'q':
      return PickerStep::Cancel;
    default:
      break;
  }
  return PickerStep::Continue;
}

void PickerList::press_in_filter(const PickerKey& key) {
  // Character keys skip move here, so j, k, g and G are typed into the filter while the arrow keys
  // still move.
  if (key.code != Code::Character && move(key)) return;
  switch (key.code) {
    case Code::Enter:
      typing_filter_ = false;
      break;
    case Code::Escape:
      typing_filter_ = false;
      set_filter("");
      break;
    case Code::Backspace: {
      std::string shorter = filter_;
      drop_last_character(shorter);
      set_filter(std::move(shorter));
      break;
    }
    default:
      // One byte is appended per key, so a multi-byte character arrives over several presses.
      if (is_typed_text(key)) set_filter(filter_ + key.character);
      break;
  }
}

// Moves the cursor for a key that moves it; false for any other key.
bool PickerList::move(const PickerKey& key) {
  const std::size_t last = shown_.empty() ? 0 : shown_.size() - 1;
  switch (key.code) {
    case Code::Up:
      // Keeps the unsigned cursor from wrapping below zero. PageUp does the same: with height 3,
      // cursor 3 goes to 0 and cursor 9 to 6.
      move_cursor_to(cursor_ == 0 ? 0 : cursor_ - 1);
      return true;
    case Code::Down:
      move_cursor_to(cursor_ + 1);
      return true;
    case Code::PageUp:
      move_cursor_to(cursor_ > height_ ? cursor_ - height_ : 0);
      return true;
    case Code::PageDown:
      move_cursor_to(cursor_ + height_);
      return true;
    case Code::Home:
      move_cursor_to(0);
      return true;
    case Code::End:
      move_cursor_to(last);
      return true;
    case Code::Character:
      if (key.character == 'k') return move({Code::Up});
      if (key.character == 'j') return move({Code::Down});
      if (key.character == 'g') return move({Code::Home});
      if (key.character == 'G') return move({Code::End});
      return false;
    default:
      return false;
  }
}

// Puts the cursor at `position` (kept within the list) and scrolls the
// least that keeps it on screen.
void PickerList::move_cursor_to(std::size_t position) {
  // Clamps, then scrolls: with 10 shown and height 3, cursor 9 makes top 9 + 1 - 3 = 7.
  cursor_ = shown_.empty() ? 0 : std::min(position, shown_.size() - 1);
  if (cursor_ < top_) top_ = cursor_;
  if (cursor_ >= top_ + height_) top_ = cursor_ + 1 - height_;
  // No empty rows below the end while earlier rows could fill them.
  const std::size_t lowest_top = shown_.size() > height_ ? shown_.size() - height_ : 0;
  top_ = std::min(top_, lowest_top);
}

// Every selection change passes here, which keeps the count and the byte total equal to the sums
// over selected_.
void PickerList::toggle(std::size_t entry) {
  selected_[entry] = !selected_[entry];
  if (selected_[entry]) {
    ++selected_count_;
    selected_bytes_ += entries_[entry].bytes;
  } else {
    --selected_count_;
    selected_bytes_ -= entries_[entry].bytes;
  }
}

void PickerList::toggle_all_shown() {
  // When all shown entries are selected, each is unselected; otherwise only the unselected ones
  // are toggled, since selected_[entry] then equals false. With nothing shown, all_of is true but
  // the loop is empty.
  const bool all = std::ranges::all_of(shown_, [this](std::size_t entry) { return selected_[entry]; });
  for (const std::size_t entry : shown_) {
    if (selected_[entry] == all) toggle(entry);
  }
}

// Shows the entries whose text holds `filter` (ignoring the case of ASCII
// letters); the cursor stays on its entry while that is still shown.
void PickerList::set_filter(std::string filter) {
  // Read before shown_ is rebuilt, since current() depends on it.
  const std::optional<std::size_t> was_on = current();
  filter_ = std::move(filter);
  const std::string wanted = folded(filter_);
  shown_.clear();
  for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
    if (folded_[entry].find(wanted) != std::string::npos) shown_.push_back(entry);
  }
  const auto still = was_on ? std::ranges::find(shown_, *was_on) : shown_.end();
  // Reset so the scroll is worked out afresh for the new list. The cursor lands on the remembered
  // entry's new position, or on the first.
  top_ = 0;
  move_cursor_to(still == shown_.end() ? 0 : static_cast<std::size_t>(still - shown_.begin()));
}

}  // namespace quillbay::cli
