// The command line's one list of commands and options. Parsing, `--help`,
// the manual page and the bash and zsh completions are all made from these
// rows, so a new option is one row here and one line where its command
// reads it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay::cli {

// What a value of an option is, for the shells' completions.
enum class Values {
  None,     // a flag: takes no value
  Text,     // free text: nothing to offer
  Word,     // one of `suggestions`
  KindList  // a comma-separated list of item kinds and groups
};

// What a command's operands are, for the shells' completions.
enum class Operands {
  None,
  Folders,         // folders (or ids, which nothing completes)
  ActionsFolders,  // one of `first_words`, then folders
  Commands         // one command's name
};

struct OptionRow {
  std::string_view commands;  // the commands that take it, separated by spaces
  std::string_view name;      // with its dashes: "--older-than"
  char short_name = 0;        // 0 when it has none
  std::string_view value;     // its value's name in the help ("AGE"); empty for a flag
  Values values = Values::None;
  std::string_view suggestions;  // words offered for its value, separated by spaces
  bool repeatable = false;       // may be given more than once, adding to the earlier
  std::string_view help;         // one sentence, without a capital or a full stop
};

struct CommandRow {
  std::string_view name;
  std::string_view operand;  // after the name in the overview: "[ROOT...]"
  std::string_view summary;  // the line of the overview
  // The usage lines, each after "quillbay-cli ", separated by newlines.
  std::string_view usage;
  std::string_view description;  // the help's paragraphs before the options
  std::string_view epilogue;     // the help's paragraphs after them; may be empty
  Operands operands = Operands::None;
  std::string_view first_words;  // for Operands::ActionsFolders
};

// Every command, in the overview's order.
std::span<const CommandRow> command_rows();
// Every option, grouped by command. `--help` (-h) is a row of every command.
std::span<const OptionRow> option_rows();

const CommandRow* find_command(std::string_view name);
// The row of `word` ("--kind", or "-n") among the options of `command`.
const OptionRow* find_option(std::string_view command, std::string_view word);
// The options of `command`, in the table's order.
std::vector<const OptionRow*> options_of(std::string_view command);

// The words of a text separated by `separator` (spaces in a row's lists,
// newlines in its usage), empty ones left out.
std::vector<std::string> split(std::string_view text, char separator = ' ');

// The words `--kind` accepts: every item kind (item_kinds), then the groups of kinds
// that are not kinds themselves, then the categories' short names.
std::vector<std::string> kind_words();

}  // namespace quillbay::cli
