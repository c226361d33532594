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

void append_line(std::string& out, const std::vector<Cell>& cells, const std::vector<std::size_t>& widths,
                 const std::vector<Table::Column>& columns, bool colours) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::size_t padding = widths[i] - display_width(cells[i].text);
    const bool last = i + 1 == cells.size();
    if (i > 0) line += "  ";
    if (columns[i].align == Align::Right) line.append(padding, ' ');
    line += paint(cells[i].text, cells[i].colour, colours);
    if (columns[i].align == Align::Left && !last) line.append(padding, ' ');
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

std::string Table::render(bool colours) const {
  std::vector<std::size_t> widths;
  std::vector<Cell> header;
  for (const Column& column : columns_) {
    widths.push_back(display_width(column.header));
    header.push_back({column.header, Colour::Bold});
  }
  for (const auto& row : rows_) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], display_width(row[i].text));
  }
  std::string out;
  append_line(out, header, widths, columns_, colours);
  for (const auto& row : rows_) append_line(out, row, widths, columns_, colours);
  return out;
}

}  // namespace quillbay::cli
