// Plain-text tables for the terminal: columns as wide as their widest cell,
// two spaces between them, optional colours per cell.
#pragma once

#include <string>
#include <vector>

namespace quillbay::cli {

enum class Align { Left, Right };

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
  };

  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}

  // A row of exactly one cell per column.
  void add_row(std::vector<Cell> cells) { rows_.push_back(std::move(cells)); }
  bool empty() const { return rows_.empty(); }

  // The header and every row, each line ending in a newline and without
  // trailing spaces. Headers are bold when `colours` is on.
  std::string render(bool colours) const;

 private:
  std::vector<Column> columns_;
  std::vector<std::vector<Cell>> rows_;
};

// The text wrapped in the colour's escape sequences, or unchanged.
std::string paint(const std::string& text, Colour colour, bool colours);

}  // namespace quillbay::cli
