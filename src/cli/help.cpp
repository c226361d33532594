/*
 * Builds the help texts from the command and option tables. The overview lists each command with
 * its summary. A command's help joins its usage lines, description, options, epilogue and, for
 * commands taking a kind list, the known kinds. `term_line` aligns every term and text in one
 * column, and `wrapped` fills the kind lists to the help's width.
 */
#include "cli/help.h"

#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/selection.h"

namespace quillbay::cli {
namespace {

constexpr std::string_view kOverviewTop = R"(Usage: quillbay-cli COMMAND [OPTIONS]

Finds disk space held by development artefacts and moves chosen folders to
the Trash, sharing settings and history with the Quillbay window.

Commands:
)";

constexpr std::string_view kOverviewBottom = R"(
Run "quillbay-cli COMMAND --help" for a command's options, and
"quillbay-cli --version" for the version.
Colours are used on a terminal unless NO_COLOR is set.
Exit status: 0 when everything succeeded, 1 when something failed, 2 for a
usage error.
)";

constexpr std::size_t kHelpWidth = 76;
constexpr std::size_t kTermColumn = 21;  // where the options' and commands' texts start

// `words` after `label`, separated by ", " and wrapped to the help's width
// with `indent` spaces before each following line.
std::string wrapped(std::string_view label, const std::vector<std::string>& words, std::string_view last_mark,
                    std::size_t indent) {
  std::string text(label);
  std::size_t line_length = text.size();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word = words[i] + std::string(i + 1 < words.size() ? "," : last_mark);
    // The space before each word completes the indent, so lines after the first start `indent - 1`
    // spaces in and the word lands at `indent`. With indent 2, a continuation reads "  word,".
    if (line_length + 1 + word.size() > kHelpWidth) {
      text += "\n" + std::string(indent - 1, ' ');
      line_length = indent - 1;
    }
    text += " " + word;
    line_length += 1 + word.size();
  }
  return text + "\n";
}

// "  term   text wrapped below itself", or the term on a line of its own
// when it reaches the text's column.
std::string term_line(const std::string& term, std::string_view text) {
  std::string line = "  " + term;
  // A term needs at least one space before column 21. "  " plus a term of 19 or more characters
  // would reach the column, so the text starts on the next line instead.
  if (line.size() + 1 > kTermColumn) {
    line += "\n" + std::string(kTermColumn, ' ');
  } else {
    line.append(kTermColumn - line.size(), ' ');
  }
  std::size_t column = kTermColumn;
  bool first = true;
  for (const std::string& word : split(text)) {
    // The first word on a line is never wrapped, so a word longer than the line stays whole rather
    // than looping.
    if (!first && column + 1 + word.size() > kHelpWidth) {
      line += "\n" + std::string(kTermColumn, ' ');
      column = kTermColumn;
      first = true;
    }
    if (!first) {
      line += ' ';
      ++column;
    }
    line += word;
    column += word.size();
    first = false;
  }
  return line + "\n";
}

std::string option_term(const OptionRow& row) {
  // Yields "-n, --name VALUE", or "--name VALUE" when the option has no short form.
  std::string term = row.short_name != 0 ? std::string{'-', row.short_name, ',', ' '} : std::string();
  term += row.name;
  if (!row.value.empty()) term += " " + std::string(row.value);
  return term;
}

std::string kinds_paragraph() {
  std::vector<std::string> groups;
  const std::vector<std::string> kinds = item_kinds();
  for (const std::string& word : kind_words()) {
    // Groups are the kind words that are not item kinds, less the category names below, so each
    // word is listed under one heading only.
    if (!is_item_kind(word)) groups.push_back(word);
  }
  std::vector<std::string> categories;
  for (const std::string_view name : category_short_names()) {
    std::erase(groups, std::string(name));
    categories.emplace_back(name);
  }
  return "\nA KIND is an item's own kind, a group of kinds (as under \"What to look for\"\n"
         "in the window), or a category. A group named as a kind means the kind.\n" +
         wrapped("Items' own kinds:", kinds, ".", 2) + wrapped("Groups:", groups, ".", 2) +
         wrapped("Categories:", categories, ".", 2);
}

bool takes_kinds(std::string_view command) {
  for (const OptionRow* row : options_of(command)) {
    if (row->values == Values::KindList) return true;
  }
  return false;
}

std::string usage_lines(std::string_view usage) {
  std::string text;
  std::string_view prefix = "Usage: ";
  for (const std::string& line : split(usage, '\n')) {
    // Only the first line says "Usage: "; the others get seven spaces so every "quillbay-cli"
    // lines up.
    text += std::string(prefix) + "quillbay-cli " + line + "\n";
    prefix = "       ";
  }
  return text;
}

}  // namespace

std::optional<std::string> help_text(std::string_view command) {
  if (command.empty()) {
    std::string text(kOverviewTop);
    for (const CommandRow& row : command_rows()) {
      const std::string term =
          row.operand.empty() ? std::string(row.name) : std::string(row.name) + " " + std::string(row.operand);
      text += term_line(term, row.summary);
    }
    // `help` is not among the command rows, so its line is added by hand at the end.
    text += term_line("help [COMMAND]", "show the help of a command");
    return text + std::string(kOverviewBottom);
  }
  const CommandRow* row = find_command(command);
  if (row == nullptr) return std::nullopt;
  std::string text = usage_lines(row->usage) + "\n" + std::string(row->description) + "\nOptions:\n";
  for (const OptionRow* option : options_of(command)) text += term_line(option_term(*option), option->help);
  if (!row->epilogue.empty()) text += "\n" + std::string(row->epilogue);
  if (takes_kinds(command)) text += kinds_paragraph();
  return text;
}

}  // namespace quillbay::cli
