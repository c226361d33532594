// What the interactive picker knows, apart from the terminal: its entries,
// the cursor, the selection, the filter and which rows are on screen. Keys
// come in as PickerKey and every answer is read back from the accessors,
// so the screen only draws and the behaviour is tested without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay::cli {

struct PickerEntry {
  std::string text;  // what the filter looks in: the kind and the path as shown
  std::uint64_t bytes = 0;
};

struct PickerKey {
  enum class Code { Up, Down, PageUp, PageDown, Home, End, Enter, Escape, Backspace, Interrupt, Character };
  Code code = Code::Character;
  char character = 0;  // for Code::Character: one byte of what was typed
};

// What a key asks of the picker's caller.
enum class PickerStep { Continue, Review, Cancel };

class PickerList {
 public:
  // `height`: the rows the list has on screen (at least one is assumed).
  PickerList(std::vector<PickerEntry> entries, std::size_t height);

  // In the list: Up/k, Down/j, PageUp, PageDown, Home/g, End/G move the
  // cursor; space selects or unselects the entry under it and moves down;
  // "a" selects every entry shown (or, when all are, unselects them); "/"
  // starts typing the filter; Enter asks for the review (only with
  // something selected); Escape clears the filter, or cancels when there is
  // none; "q" and Interrupt (Ctrl+C) cancel.
  // While typing the filter: characters and Backspace change it, arrows
  // still move, Enter keeps it, Escape clears it; both end the typing.
  PickerStep press(const PickerKey& key);

  // After the terminal changed size; the cursor stays on screen.
  void set_height(std::size_t height);

  // The entries that pass the filter (indexes into the entries), in order.
  const std::vector<std::size_t>& shown() const { return shown_; }
  // The position in shown() of the first row on screen.
  std::size_t top() const { return top_; }
  // The position in shown() of the cursor; nothing when nothing is shown.
  std::optional<std::size_t> cursor() const;
  // The entry under the cursor.
  std::optional<std::size_t> current() const;

  bool is_selected(std::size_t entry) const { return selected_[entry]; }
  // The selected entries (shown or not), in their order.
  std::vector<std::size_t> selection() const;
  std::size_t selected_count() const { return selected_count_; }
  std::uint64_t selected_bytes() const { return selected_bytes_; }
  std::size_t entry_count() const { return entries_.size(); }

  const std::string& filter() const { return filter_; }
  bool typing_filter() const { return typing_filter_; }
  // A line for the user about the last key ("Select items with the space
  // bar first."); empty after any other key.
  const std::string& notice() const { return notice_; }

 private:
  PickerStep press_in_list(const PickerKey& key);
  void press_in_filter(const PickerKey& key);
  bool move(const PickerKey& key);
  void move_cursor_to(std::size_t position);
  void toggle(std::size_t entry);
  void toggle_all_shown();
  void set_filter(std::string filter);

  std::vector<PickerEntry> entries_;
  std::vector<std::string> folded_;  // each entry's text in lower case, for the filter
  std::vector<bool> selected_;
  std::size_t selected_count_ = 0;
  std::uint64_t selected_bytes_ = 0;
  std::vector<std::size_t> shown_;
  std::size_t cursor_ = 0;
  std::size_t top_ = 0;
  std::size_t height_ = 1;
  std::string filter_;
  bool typing_filter_ = false;
  std::string notice_;
};

}  // namespace quillbay::cli
