// Plain-text tables for the terminal: columns as wide as their widest cell,
// two spaces between them, optional colours per cell, and fitted to the
// terminal's width when one is given.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillbay::cli {

enum class Align { Left, Right };

// What a column gives up when the table is wider than the terminal: first
// the Drop columns go (in their order), then the widest of the Middle
// columns (cut in their middle: paths) and End columns (cut at their end:
// names) narrows, down to kMinCutWidth. Keep columns stay whole.
enum class Fit { Keep, Drop, Middle, End };
inline constexpr std::size_t kMinCutWidth = 12;

// ANSI colours a cell may carry; written only when colours are on.
enum class Colour { None, Bold, Green, Yellow, Red, Dim };

struct Cell {
  std::string text;
  Colour colour = Colour::None;
};

class Table {
 public:
  struct Column {
    std::string header;
    Align align = Align::Left;
    Fit fit = Fit::Keep;
  };

  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}

  // A row of exactly one cell per column. Texts are shown terminal-safe.
  void add_row(std::vector<Cell> cells);
  bool empty() const { return rows_.empty(); }

  // The header and every row, each line ending in a newline and without
  // trailing spaces. Headers are bold when `colours` is on. With a `width`
  // (0: any), columns give way as their Fit says until the lines fit in
  // it, as far as they can.
  std::string render(bool colours, std::size_t width = 0) const;

 private:
  std::vector<Column> columns_;
  std::vector<std::vector<Cell>> rows_;
};

// The text wrapped in the colour's escape sequences, or unchanged.
std::string paint(const std::string& text, Colour colour, bool colours);

}  // namespace quillbay::cli
