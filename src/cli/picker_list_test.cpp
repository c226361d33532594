/*
 * Exercises PickerList without a terminal: each case feeds PickerKey values through press and
 * reads the result back from the accessors. The helpers build keys, and entries whose byte sizes
 * tell which are selected. Table-driven cases build a fresh list for each row, so no state carries
 * between them.
 */
#include "cli/picker_list.h"

#include <gtest/gtest.h>

namespace quillbay::cli {
namespace {

using Code = PickerKey::Code;

// The character stays 0 for keys that are not typed text.
PickerKey key(Code code) { return {code, 0}; }
PickerKey typed(char character) { return {Code::Character, character}; }

// Entries "item 0" ... "item n-1", entry i of (i + 1) * 100 bytes.
std::vector<PickerEntry> numbered(std::size_t count) {
  std::vector<PickerEntry> entries;
  // Entry i weighs (i + 1) * 100 bytes, so a byte total names its entries: 400 is entries 0 and 2.
  for (std::size_t i = 0; i < count; ++i) entries.push_back({"item " + std::to_string(i), (i + 1) * 100});
  return entries;
}

void press_all(PickerList& list, const std::vector<PickerKey>& keys) {
  for (const PickerKey& k : keys) list.press(k);
}

void type_text(PickerList& list, std::string_view text) {
  // Each byte is a separate Character key, so "ü" arrives as two presses, as from a terminal
  // sending UTF-8.
  for (const char c : text) list.press(typed(c));
}

TEST(PickerList, MovesTheCursorAndScrollsTheLeastThatKeepsItOnScreen) {
  struct Case {
    const char* what;
    std::vector<PickerKey> keys;
    std::size_t cursor;
    std::size_t top;
  };
  // Ten entries on a screen of three rows, so top ranges from 0 to 7. Four Downs put the cursor on
  // 4 and top at 4 + 1 - 3 = 2. One PageDown gives cursor 3 and top 1. End then three Ups reach 6,
  // above top 7, so top becomes 6.
  const std::vector<Case> cases = {
      {"nothing pressed", {}, 0, 0},
      {"up at the start stays", {key(Code::Up), typed('k')}, 0, 0},
      {"down within the screen", {key(Code::Down), typed('j')}, 2, 0},
      {"down past the screen scrolls by one", {key(Code::Down), key(Code::Down), key(Code::Down), typed('j')}, 4, 2},
      {"end shows the last screenful", {key(Code::End)}, 9, 7},
      {"G is end", {typed('G')}, 9, 7},
      {"down at the end stays", {key(Code::End), key(Code::Down)}, 9, 7},
      {"up from the end within the screen", {key(Code::End), key(Code::Up), key(Code::Up)}, 7, 7},
      {"up above the screen scrolls", {key(Code::End), key(Code::Up), key(Code::Up), key(Code::Up)}, 6, 6},
      {"page down moves a screenful", {key(Code::PageDown)}, 3, 1},
      {"page down stops at the end", {key(Code::PageDown), key(Code::PageDown), key(Code::PageDown)}, 9, 7},
      {"page up stops at the start", {key(Code::End), key(Code::PageUp), key(Code::PageUp), key(Code::PageUp)}, 0, 0},
      {"home", {key(Code::End), key(Code::Home)}, 0, 0},
      {"g is home", {key(Code::End), typed('g')}, 0, 0},
  };
  for (const Case& c : cases) {
    PickerList list(numbered(10), 3);
    press_all(list, c.keys);
    EXPECT_EQ(list.cursor(), c.cursor) << c.what;
    EXPECT_EQ(list.top(), c.top) << c.what;
    // No filter is set, so shown() holds every entry and current() equals the cursor position.
    EXPECT_EQ(list.current(), list.shown()[c.cursor]) << c.what;
  }
}

TEST(PickerList, ANewHeightKeepsTheCursorOnScreenAndFillsTheScreen) {
  PickerList list(numbered(10), 5);
  // PageDown on height 5 puts the cursor on 5 and top at 1. Height 2 then scrolls top to 4, and
  // height 8 lowers it to 10 - 8 = 2. Height 0 is taken as 1, so top becomes the cursor, 5.
  press_all(list, {key(Code::PageDown)});
  ASSERT_EQ(list.cursor(), 5u);
  list.set_height(2);
  EXPECT_EQ(list.top(), 4u);
  list.set_height(8);
  EXPECT_EQ(list.top(), 2u) << "no empty rows while earlier ones could be shown";
  list.set_height(0);
  EXPECT_EQ(list.top(), 5u) << "a screen of no rows is taken as one";
}

TEST(PickerList, SpaceSelectsAndMovesOnEnterReviewsOnlyASelection) {
  PickerList list(numbered(4), 10);
  EXPECT_EQ(list.press(key(Code::Enter)), PickerStep::Continue);
  EXPECT_EQ(list.notice(), "Select items with the space bar first.");
  list.press(key(Code::Down));
  EXPECT_EQ(list.notice(), "") << "the notice lasts one key";

  // The cursor is on 1 after Down. Two spaces select 1 and 2 and leave the cursor on 3, two Ups
  // return to 1, and a space unselects it, moving to 2.
  press_all(list, {typed(' '), typed(' '), key(Code::Up), key(Code::Up), typed(' ')});
  // Entry 1 and 2 were selected, then entry 1 unselected.
  EXPECT_EQ(list.selection(), (std::vector<std::size_t>{2}));
  EXPECT_EQ(list.cursor(), 2u);
  press_all(list, {key(Code::Home), typed(' ')});
  EXPECT_EQ(list.selection(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(list.selected_count(), 2u);
  EXPECT_EQ(list.selected_bytes(), 100u + 300u);
  EXPECT_TRUE(list.is_selected(0));
  EXPECT_FALSE(list.is_selected(1));

  press_all(list, {key(Code::End), typed(' ')});
  EXPECT_EQ(list.cursor(), 3u) << "space on the last entry stays there";
  EXPECT_EQ(list.press(key(Code::Enter)), PickerStep::Review);
  EXPECT_EQ(list.selection(), (std::vector<std::size_t>{0, 2, 3}));
}

TEST(PickerList, TheFilterShowsMatchingEntriesIgnoringCaseAndKeepsTheSelection) {
  // Sizes 1, 2 and 4 make every byte total name its entries; the third text holds a non-ASCII
  // letter for the byte-wise folding and Backspace checks.
  PickerList list({{"cargo ~/a/target", 1}, {"node ~/a/node_modules", 2}, {"cargo ~/Büro/target", 4}}, 10);
  press_all(list, {key(Code::Down), key(Code::Down), typed(' ')});
  ASSERT_EQ(list.selection(), (std::vector<std::size_t>{2}));

  list.press(typed('/'));
  EXPECT_TRUE(list.typing_filter());
  // Entry 2 moves from position 2 to position 1 of shown(), and the cursor follows it.
  type_text(list, "TARGET");
  EXPECT_EQ(list.shown(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(list.current(), 2u) << "the cursor stays on its entry while it is shown";
  type_text(list, " j");  // letters that move the cursor are text here
  EXPECT_EQ(list.filter(), "TARGET j");
  EXPECT_TRUE(list.shown().empty());
  EXPECT_EQ(list.cursor(), std::nullopt);
  EXPECT_EQ(list.current(), std::nullopt);
  // The two presses remove "j" and the space; with nothing shown before, the cursor starts on the
  // first entry.
  list.press(key(Code::Backspace));
  list.press(key(Code::Backspace));
  EXPECT_EQ(list.shown(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(list.current(), 0u);

  list.press(key(Code::Down));
  EXPECT_EQ(list.current(), 2u) << "arrows move while typing";
  list.press(key(Code::Enter));
  EXPECT_FALSE(list.typing_filter());
  EXPECT_EQ(list.filter(), "TARGET") << "Enter keeps the filter";

  // The selection is {2} here, so the first a selects only entry 0 and the second unselects both.
  // The third selects them again for the checks after the filter is cleared.
  list.press(typed('a'));
  EXPECT_EQ(list.selection(), (std::vector<std::size_t>{0, 2})) << "a selects every entry shown";
  list.press(typed('a'));
  EXPECT_EQ(list.selection(), std::vector<std::size_t>{}) << "and, when all are, unselects them";
  list.press(typed('a'));

  press_all(list, {typed('/'), key(Code::Escape)});
  EXPECT_EQ(list.filter(), "");
  EXPECT_FALSE(list.typing_filter());
  EXPECT_EQ(list.shown().size(), 3u);
  EXPECT_EQ(list.selection(), (std::vector<std::size_t>{0, 2})) << "entries filtered out stay selected";
  EXPECT_EQ(list.selected_bytes(), 5u);

  // A character of several bytes goes at once.
  press_all(list, {typed('/')});
  // Three bytes; only the third text contains "bü", and one Backspace then removes both bytes of
  // ü.
  type_text(list, "bü");
  EXPECT_EQ(list.shown(), (std::vector<std::size_t>{2}));
  list.press(key(Code::Backspace));
  EXPECT_EQ(list.filter(), "b");
  list.press(key(Code::Backspace));
  list.press(key(Code::Backspace));
  EXPECT_EQ(list.filter(), "") << "Backspace on an empty filter does nothing";
  // Tab is below 0x20, so it is refused as text.
  list.press(typed('\t'));
  EXPECT_EQ(list.filter(), "") << "control characters are not typed";
}

TEST(PickerList, EscapeClearsTheFilterFirstThenCancels) {
  struct Case {
    const char* what;
    std::vector<PickerKey> keys;
    PickerStep last;
  };
  // The first Escape with a kept filter only clears it, so the second cancels. Ctrl+C cancels both
  // while typing and with a selection.
  const std::vector<Case> cases = {
      {"q", {typed('q')}, PickerStep::Cancel},
      {"Escape without a filter", {key(Code::Escape)}, PickerStep::Cancel},
      {"Escape with a filter", {typed('/'), typed('x'), key(Code::Enter), key(Code::Escape)}, PickerStep::Continue},
      {"Escape twice with a filter",
       {typed('/'), typed('x'), key(Code::Enter), key(Code::Escape), key(Code::Escape)},
       PickerStep::Cancel},
      {"q while typing is text", {typed('/'), typed('q')}, PickerStep::Continue},
      {"Ctrl+C while typing", {typed('/'), key(Code::Interrupt)}, PickerStep::Cancel},
      {"Ctrl+C with a selection", {typed(' '), key(Code::Interrupt)}, PickerStep::Cancel},
  };
  for (const Case& c : cases) {
    PickerList list(numbered(3), 3);
    PickerStep last = PickerStep::Continue;
    for (const PickerKey& k : c.keys) last = list.press(k);
    EXPECT_EQ(last, c.last) << c.what;
  }
}

TEST(PickerList, AnEmptyListTakesEveryKey) {
  PickerList list({}, 5);
  // With nothing shown, the cursor keys clamp to 0, space finds no current entry, and a toggles
  // nothing. Enter gets the notice rather than a review.
  for (const PickerKey& k : {key(Code::Down), key(Code::End), key(Code::PageUp), typed(' '), typed('a')}) {
    EXPECT_EQ(list.press(k), PickerStep::Continue);
  }
  EXPECT_EQ(list.cursor(), std::nullopt);
  EXPECT_EQ(list.selected_count(), 0u);
  EXPECT_EQ(list.press(key(Code::Enter)), PickerStep::Continue);
}

}  // namespace
}  // namespace quillbay::cli
