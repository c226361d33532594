/*
 * Lays out Table rows as aligned text: render measures each column by its header and widest cell,
 * fit_widths hides and narrows columns when a width is set, and append_line writes each line with
 * cells cut to width and painted. A width of kHidden marks a dropped column for every later step.
 */
#include "cli/table.h"

#include <algorithm>

#include "cli/format.h"

namespace quillbay::cli {
namespace {

const char* escape_of(Colour colour) {
  switch (colour) {
    case Colour::Bold:
      return "\x1b[1m";
    case Colour::Green:
      return "\x1b[32m";
    case Colour::Yellow:
      return "\x1b[33m";
    case Colour::Red:
      return "\x1b[31m";
    case Colour::Dim:
      return "\x1b[2m";
    case Colour::None:
      break;
  }
  return "";
}

// The largest size_t, a width no column reaches, marks a dropped column.
constexpr std::size_t kHidden = static_cast<std::size_t>(-1);

std::size_t line_width(const std::vector<std::size_t>& widths) {
  std::size_t total = 0;
  std::size_t shown = 0;
  for (const std::size_t width : widths) {
    if (width == kHidden) continue;
    total += width;
    ++shown;
  }
  // Two spaces go between visible columns: widths 5, hidden and 7 give 5 + 7 + 2 = 14.
  return total + (shown > 0 ? 2 * (shown - 1) : 0);
}

// Hides and narrows columns, as their Fit says, until the line fits `limit`.
void fit_widths(std::vector<std::size_t>& widths, const std::vector<Table::Column>& columns, std::size_t limit) {
  // Drop columns go in their order and only until the line fits, so a later Drop column may stay.
  for (std::size_t i = 0; i < columns.size() && line_width(widths) > limit; ++i) {
    if (columns[i].fit == Fit::Drop) widths[i] = kHidden;
  }
  // Then the widest column that may be cut gives one character at a time,
  // a path before a name of the same width.
  for (std::size_t total = line_width(widths); total > limit; --total) {
    std::size_t widest = columns.size();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const bool cuttable = columns[i].fit == Fit::Middle || columns[i].fit == Fit::End;
      if (!cuttable || widths[i] == kHidden || widths[i] <= kMinCutWidth) continue;
      const bool wider = widest == columns.size() || widths[i] > widths[widest] ||
                         (widths[i] == widths[widest] && columns[i].fit == Fit::Middle);
      if (wider) widest = i;
    }
    // Nothing left to narrow: the line stays wider than the limit.
    if (widest == columns.size()) return;
    --widths[widest];
  }
}

std::string fitted(const std::string& text, std::size_t width, Fit fit) {
  return fit == Fit::Middle ? cut_middle(text, width) : cut_end(text, width);
}

void append_line(std::string& out, const std::vector<Cell>& cells, const std::vector<std::size_t>& widths,
                 const std::vector<Table::Column>& columns, bool colours) {
  std::string line;
  // The last visible column is found first so that it alone gets no padding after a left-aligned
  // cell.
  std::size_t last = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (widths[i] != kHidden) last = i;
  }
  bool first = true;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (widths[i] == kHidden) continue;
    const std::string text = fitted(cells[i].text, widths[i], columns[i].fit);
    const std::size_t padding = widths[i] - display_width(text);
    if (!first) line += "  ";
    first = false;
    if (columns[i].align == Align::Right) line.append(padding, ' ');
    line += paint(text, cells[i].colour, colours);
    if (columns[i].align == Align::Left && i != last) line.append(padding, ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out += line;
  out += '\n';
}

}  // namespace

std::string paint(const std::string& text, Colour colour, bool colours) {
  if (!colours || colour == Colour::None) return text;
  return escape_of(colour) + text + "\x1b[0m";
}

void Table::add_row(std::vector<Cell> cells) {
  // Made terminal-safe when stored, so render measures the text it will show.
  for (Cell& cell : cells) cell.text = terminal_safe(cell.text);
  rows_.push_back(std::move(cells));
}

std::string Table::render(bool colours, std::size_t width) const {
  std::vector<std::size_t> widths;
  std::vector<Cell> header;
  for (const Column& column : columns_) {
    widths.push_back(display_width(column.header));
    header.push_back({column.header, Colour::Bold});
  }
  for (const auto& row : rows_) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], display_width(row[i].text));
  }
  if (width > 0) fit_widths(widths, columns_, width);
  std::string out;
  append_line(out, header, widths, columns_, colours);
  for (const auto& row : rows_) append_line(out, row, widths, columns_, colours);
  return out;
}

}  // namespace quillbay::cli
