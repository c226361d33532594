/*
 * Generates the parts of the bash and zsh completion scripts and of the manual page from the
 * command and option tables, and fills them into templates. Each kParts entry ties a template file
 * and an @TOKEN@ to a function that builds that text. shell_docs_part looks up that pair, and
 * fill_template replaces each token in a template, preferring values the caller passes. The bash
 * parts are case branches that echo words, the zsh parts are _arguments specs with their own
 * quoting, and the manual parts are roff with its escapes.
 */
#include "cli/shell_docs.h"

#include <algorithm>
#include <array>

#include "cli/option_table.h"
#include "cli/selection.h"

namespace quillbay::cli {
namespace {

std::string joined(const std::vector<std::string>& words, std::string_view separator = " ") {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  for (const CommandRow& row : command_rows()) names.emplace_back(row.name);
  return names;
}

// The search resumes after the inserted text, so a replacement that contains `from` (a quote
// becomes '\'') is not replaced again and the loop ends; it's becomes it'\''s.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Inside a shell word in single quotes.
std::string single_quoted(std::string_view text) { return replaced(std::string(text), "'", "'\\''"); }

// ---- bash ----

std::string bash_options() {
  std::string text;
  for (const CommandRow& command : command_rows()) {
    std::vector<std::string> names;
    for (const OptionRow* row : options_of(command.name)) names.emplace_back(row->name);
    // One case branch per command, echoing its option names separated by spaces.
    text += "    " + std::string(command.name) + ") echo \"" + joined(names) + "\" ;;\n";
  }
  return text;
}

std::string bash_values() {
  std::string text;
  for (const CommandRow& command : command_rows()) {
    for (const OptionRow* row : options_of(command.name)) {
      if (row->values == Values::None) continue;
      std::string pattern = "\"" + std::string(command.name) + " " + std::string(row->name) + "\"";
      // An option with a short name answers under both spellings, joined by | into one case
      // pattern.
      if (row->short_name != 0) pattern += "|\"" + std::string(command.name) + " -" + row->short_name + "\"";
      // Free text answers "text" and a kind list "list"; every other value type echoes its
      // suggestions as one quoted word list.
      const std::string answer = row->values == Values::Text       ? "text"
                                 : row->values == Values::KindList ? "list"
                                                                   : "\"" + std::string(row->suggestions) + "\"";
      text += "    " + pattern + ") echo " + answer + " ;;\n";
    }
  }
  return text;
}

std::string bash_operands() {
  std::string text;
  for (const CommandRow& command : command_rows()) {
    const std::string answer = command.operands == Operands::Folders    ? "folders"
                               : command.operands == Operands::Commands ? "commands"
                               : command.operands == Operands::ActionsFolders
                                   ? "\"" + std::string(command.first_words) + "\""
                                   : "none";
    text += "    " + std::string(command.name) + ") echo " + answer + " ;;\n";
  }
  // help completes command names, and a word that matches no command has no operands.
  return text + "    help) echo commands ;;\n    *) echo none ;;\n";
}

// ---- zsh ----

// A description in brackets, as zsh's _arguments takes it.
std::string zsh_description(std::string_view help) {
  std::string text;
  for (const char c : help) {
    // Brackets, colons and backslashes are backslash-escaped because _arguments reads them as spec
    // syntax; single quotes are handled afterwards, since the whole spec sits in single quotes.
    if (c == '[' || c == ']' || c == ':' || c == '\\') text += '\\';
    text += c;
  }
  return single_quoted(text);
}

std::string zsh_option_spec(const OptionRow& row) {
  std::string value_spec;
  switch (row.values) {
    case Values::None:
      break;
    case Values::Text:
      // A message with an action of one space, so zsh shows the value's name but offers no words.
      value_spec = ":" + std::string(row.value) + ": ";
      break;
    case Values::Word:
      value_spec = ":" + std::string(row.value) + ":(" + std::string(row.suggestions) + ")";
      break;
    case Values::KindList:
      value_spec = ":kind:_sequence compadd - " + joined(kind_words());
      break;
  }
  const std::string equals = row.values == Values::None ? "" : "=";
  // tail closes the single quote that each returned spec opens, and "=" follows the name only for
  // options that take a value.
  const std::string tail = equals + "[" + zsh_description(row.help) + "]" + value_spec + "'";
  const std::string repeat = row.repeatable ? "*" : "";
  // --help is written whole: (- *) excludes every other option and operand once help is given.
  if (row.name == "--help") return "'(- *)'{-h,--help}'" + tail;
  if (row.short_name == 0) return "'" + repeat + std::string(row.name) + tail;
  const std::string shorter = std::string("-") + row.short_name;
  // zsh expands the brace pair into one spec per spelling. A single-use option lists both
  // spellings as excluded, so neither is offered again, while a repeatable one gets the * prefix
  // instead.
  return "'" + (row.repeatable ? repeat : "(" + shorter + " " + std::string(row.name) + ")") + "'{" + shorter + "," +
         std::string(row.name) + "}'" + tail;
}

std::string zsh_arguments() {
  std::string text;
  for (const CommandRow& command : command_rows()) {
    text += "    " + std::string(command.name) + ")\n      _arguments";
    for (const OptionRow* row : options_of(command.name)) text += " \\\n        " + zsh_option_spec(*row);
    if (command.operands == Operands::ActionsFolders) {
      // These commands take an action word from first_words first, then folders.
      text += " \\\n        '1:action:(" + std::string(command.first_words) + ")'";
    }
    if (command.operands == Operands::Folders || command.operands == Operands::ActionsFolders) {
      text += " \\\n        '*:folder:_directories'";
    }
    text += " ;;\n";
  }
  return text;
}

std::string zsh_summaries() {
  std::string text;
  for (const CommandRow& command : command_rows()) {
    if (!text.empty()) text += ' ';
    // Name and summary are joined by an escaped colon; double quotes in the summary are
    // backslash-escaped before single quotes are handled.
    text += std::string(command.name) + "\\:\"" + single_quoted(replaced(std::string(command.summary), "\"", "\\\"")) +
            "\"";
  }
  return text;
}

// ---- the manual page ----

// Text as roff reads it: dashes as minus signs, backslashes escaped.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '-') {
      out += "\\-";
    } else if (c == '\\') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  // A leading dot or apostrophe would make roff read the line as a request, so \& puts a
  // zero-width character in front of it.
  if (out.starts_with('.') || out.starts_with('\'')) out.insert(0, "\\&");
  return out;
}

std::string sentence(std::string_view help) {
  std::string text(help);
  // Capitalizes an ASCII lowercase first letter ('a' minus 32 is 'A') and adds a period: "keep
  // going" gives "Keep going."; empty help gives ".".
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 32);
  return text + ".";
}

std::string man_synopsis() {
  std::string text;
  for (const CommandRow& command : command_rows()) {
    // Each usage line becomes a bold "quillbay-cli <first word>" line, then the rest as plain
    // text, then a break; a line without a space has no middle line. "clean FOLDER" gives .B
    // quillbay\-cli clean, FOLDER, .br.
    for (const std::string& line : split(command.usage, '\n')) {
      const std::size_t space = std::min(line.find(' '), line.size());
      text += ".B quillbay\\-cli " + roff(line.substr(0, space)) + "\n";
      if (space < line.size()) text += roff(line.substr(space + 1)) + "\n";
      text += ".br\n";
    }
  }
  return text + ".B quillbay\\-cli help\n.RI [ COMMAND ]";
}

std::string man_options() {
  std::string text;
  for (const CommandRow& command : command_rows()) {
    text += ".SS " + std::string(command.name) + "\n";
    for (const OptionRow* row : options_of(command.name)) {
      text += ".TP\n";
      if (row->short_name != 0) text += "\\fB\\-" + std::string(1, row->short_name) + "\\fR, ";
      text += "\\fB" + roff(row->name) + "\\fR";
      if (!row->value.empty()) text += " \\fI" + roff(row->value) + "\\fR";
      text += "\n" + roff(sentence(row->help)) + "\n";
    }
  }
  // Drops the final newline, so this part ends without one, as man_synopsis and man_kinds do.
  text.pop_back();
  return text;
}

std::string man_kinds() {
  const std::vector<std::string> kinds = item_kinds();
  std::vector<std::string> groups;
  for (const std::string& word : kind_words()) {
    const auto categories = category_short_names();
    // A group is a word that is neither an item's kind nor a category's short name, so a group
    // bearing a kind's name is listed only among the kinds.
    if (!is_item_kind(word) && std::ranges::find(categories, word) == categories.end()) {
      groups.push_back(word);
    }
  }
  std::vector<std::string> categories;
  for (const std::string_view name : category_short_names()) categories.emplace_back(name);
  return ".TP\nItems' own kinds\n" + roff(joined(kinds, ", ")) + ".\n.TP\nGroups of kinds\n" +
         roff(joined(groups, ", ")) + ".\n.TP\nCategories\n" + roff(joined(categories, ", ")) + ".";
}

struct Part {
  std::string_view file;
  std::string_view token;
  // A plain function pointer, to which the captureless lambdas below convert, so the table can be
  // constexpr.
  std::string (*make)();
};

constexpr std::array<Part, 11> kParts = {{
    {"quillbay-cli.bash", "COMMANDS", [] { return joined(command_names()); }},
    {"quillbay-cli.bash", "KINDS", [] { return joined(kind_words()); }},
    {"quillbay-cli.bash", "OPTIONS", bash_options},
    {"quillbay-cli.bash", "VALUES", bash_values},
    {"quillbay-cli.bash", "OPERANDS", bash_operands},
    {"_quillbay-cli", "COMMANDS", [] { return joined(command_names()); }},
    {"_quillbay-cli", "ARGUMENTS", zsh_arguments},
    {"_quillbay-cli", "COMMAND_SUMMARIES", zsh_summaries},
    {"quillbay-cli.1", "SYNOPSIS", man_synopsis},
    {"quillbay-cli.1", "OPTIONS", man_options},
    {"quillbay-cli.1", "KINDS", man_kinds},
}};

}  // namespace

std::optional<std::string> shell_docs_part(std::string_view file, std::string_view token) {
  for (const Part& part : kParts) {
    // The first entry with this file and token wins; one token can name different text in
    // different files.
    if (part.file == file && part.token == token) return part.make();
  }
  return std::nullopt;
}

std::expected<std::string, std::string> fill_template(std::string_view file, std::string_view text,
                                                      const std::vector<std::pair<std::string, std::string>>& given) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('@', at);
    const std::size_t close = open == std::string_view::npos ? open : text.find('@', open + 1);
    // With no second @ left, the rest of the text, including a lone @, is copied unchanged after
    // the loop.
    if (close == std::string_view::npos) break;
    const std::string_view token = text.substr(open + 1, close - open - 1);
    // Only a nonempty run of capitals and underscores between two @ is a token. Otherwise the text
    // is copied through the first @ and scanning restarts at the second, which may open a real
    // token: a@b@C@ copies a@b, then replaces C.
    const bool is_token =
        !token.empty() && std::ranges::all_of(token, [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
    if (!is_token) {
      out += text.substr(at, close - at);
      at = close;
      continue;
    }
    std::optional<std::string> part = shell_docs_part(file, token);
    for (const auto& [name, value] : given) {
      // A value in `given` overrides the generated part; of several values with the same name, the
      // last wins.
      if (name == token) part = value;
    }
    // A token with neither a generated part nor a given value fails the whole fill.
    if (!part) return std::unexpected("no text for @" + std::string(token) + "@ in " + std::string(file));
    out += text.substr(at, open - at);
    out += *part;
    at = close + 1;
  }
  out += text.substr(at);
  return out;
}

}  // namespace quillbay::cli
