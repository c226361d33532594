/*
 * Holds the command line's commands and options as two constant tables and answers lookups over
 * them. A command row is found by its name. An option row lists the commands that take it as
 * space-separated words, and find_option and options_of split that list on each call to test
 * whether a command is among them. One option name may sit in several rows for different commands,
 * each with its own help and values, and the first row in table order that the command takes wins.
 * kind_words builds the deduplicated words that --kind accepts.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <array>

#include "cli/selection.h"
#include "scanners/kinds.h"

namespace quillbay::cli {
namespace {

// Must name each command of kCommands: --help is found for a command only through this list, so a
// command added below but not here would have no --help or -h.
constexpr std::string_view kEveryCommand = "scan clean pick empty history roots docker undo";

// The array's size must equal its row count, and each row follows CommandRow's field order. Names
// must be unique because find_command returns the first match. A usage with several lines, as for
// roots, separates them with newlines, which split(usage, '\n') turns into one line each. Only
// roots offers first words (list add remove), for its ActionsFolders operand.
constexpr std::array<CommandRow, 8> kCommands = {{
    {"scan", "[ROOT...]", "list what a scan finds, with totals per safety level", "scan [ROOT...] [OPTIONS]",
     R"(Scans the configured scan roots (or the given folders, which are not saved
as scan roots) and the standard Xcode folders, then lists the items found:
kind, name, path, size, last used, safety and id, followed by totals per
safety level. While it runs, a progress line is drawn on standard error
when that is a terminal. Items the window was told never to suggest (an
item's or a project's "Never suggest") are left out of the table and of
--paths, with a count on standard error; --json lists every item.
)",
     "", Operands::Folders, ""},
    {"clean", "[ITEM...]", "move chosen items to the Trash, or delete chosen Docker items", "clean [ITEM...] [OPTIONS]",
     R"(Scans the configured scan roots, selects items, shows what would move and
its total, asks for confirmation, then moves the items to the Trash as the
window does: each is checked again first, and every outcome is added to
the history. Items that cannot be reclaimed (such as Xcode archives) are
never selected.

ITEM is an item's id, its folder or its project folder. Without items, every
item that passes the options is selected, except those the window was told
never to suggest; at least one of ITEM, --safe, --older-than or --kind is
required. A named item is taken even when it is never suggested.

With only Docker kinds (docker-image, docker-container, docker-volume,
docker-build-cache, or docker for all four) it cleans Docker's items instead
of scanning: they are deleted for good, not moved to the Trash, each checked
with Docker again first (still unused, still stopped). ITEM is then an id
that "quillbay-cli docker" shows.
With --delete the items are deleted for good at once, for machines where
nobody empties the Trash: each still goes through the Trash on its way, so
an interrupted run leaves the rest there, recorded in the history, and
never half of a folder in a project. What was deleted cannot be put back.
)",
     R"(Exit status: 0 when every selected item moved (or nothing was selected),
1 when some did not, 2 for a usage error.
)",
     Operands::Folders, ""},
    {"pick", "", "choose items in a full-screen list and move them to the Trash", "pick [OPTIONS]",
     R"(Scans the configured scan roots, then lists the items that can be moved,
full screen: Up and Down (or k and j), Page Up, Page Down, Home and End
move; Space selects the item under the cursor or unselects it; a selects
every item shown, or unselects them when all are; / filters the list by
kind, name or path (Enter keeps the filter, Escape clears it); Enter shows
the selection with its total and asks for confirmation as clean does; q,
Escape or Ctrl+C leave without moving anything. Items that cannot be
reclaimed (such as Xcode archives) and those the window was told never to
suggest are not listed. Standard input and
output must be a terminal; no mouse is needed, so it works over ssh.
)",
     R"(Exit status: 0 when every selected item moved, 1 when some did not or
nothing was moved, 2 for a usage error or off a terminal.
)",
     Operands::None, ""},
    {"empty", "", "delete for good what Quillbay moved to the Trash", "empty [OPTIONS]",
     R"(Deletes for good the folders Quillbay moved to the Trash that are still
there, and their entries in the Trash, then tells how much space that gave
back and how much is free now. Nothing else in the Trash is touched, and
nothing that was put back or deleted already. Each folder is checked first
to be the one that was moved. What is deleted cannot be put back.
)",
     R"(Exit status: 0 when everything chosen was deleted (or nothing was
chosen), 1 when something was not, 2 for a usage error.
)",
     Operands::None, ""},
    {"history", "", "show what was moved to the Trash, newest first", "history [--json]",
     R"(Shows what was moved to the Trash (and what could not be), newest first:
the same history the window shows.
)",
     "", Operands::None, ""},
    {"roots", "", "list, add or remove the folders that are scanned",
     "roots [list] [--json]\nroots add FOLDER...\nroots remove FOLDER...",
     R"(Lists, adds or removes the folders whose projects are scanned. The window
uses the same list.
)",
     "", Operands::ActionsFolders, "list add remove"},
    {"docker", "", "show Docker's disk usage and each of its items", "docker [OPTIONS]",
     R"(Shows how much space Docker's images, containers, volumes and build cache
take, as Docker reports it, then each of them: its size (what removing it
would free), when it was last used, how safe it is to remove and, when
Docker still uses it, why it stays. "quillbay-cli clean --kind docker-image"
(and the other Docker kinds) deletes them for good.
)",
     "", Operands::None, ""},
    {"undo", "", "put items back from the Trash", "undo ITEM...\nundo --last",
     R"(Puts items moved to the Trash back where they were, as the window's Put back
does, and marks their history records. ITEM is an item's id or its folder
(the newest record of it that can be put back); --last takes every item of
the newest reclaim. Nothing is put back over a folder that is there again.
)",
     "", Operands::Folders, ""},
}};

// Rows follow OptionRow's field order: commands, name, short_name, value, values, suggestions,
// repeatable, help. One command must not take two rows with the same name or short name, since
// lookup stops at the first. --older-than shows why. For scan, clean and pick it comes from the
// ninth row and measures last use. For empty it comes from the thirteenth row and measures time in
// the Trash. --json likewise has one row per command.
constexpr std::array<OptionRow, 20> kOptions = {{
    {"scan", "--json", 0, "", Values::None, "", false,
     "print the results as the get_scan_results command answers them (items narrowed and ordered by the options "
     "below)"},
    {"scan pick", "--sort", 0, "size|age|name", Values::Word, "size age name", false,
     "largest first (default), least recently used first, or by name"},
    {"scan", "--paths", 0, "", Values::None, "", false, "print only the items' paths, one a line"},
    {"scan", "--null", '0', "", Values::None, "", false,
     "print only the items' paths, each followed by a NUL character (for xargs -0)"},
    {"scan history", "--limit", 0, "N", Values::Text, "", false, "show at most N rows, after sorting"},
    {"scan history", "--reverse", 0, "", Values::None, "", false, "reverse the order"},
    {"scan clean pick history docker", "--wide", 0, "", Values::None, "", false,
     "show every column whole, however narrow the terminal"},
    {"scan clean pick history docker", "--absolute", 0, "", Values::None, "", false, "show dates instead of ages"},
    {"scan clean pick", "--older-than", 0, "AGE", Values::Word, "12h 7d 30d 90d 2w", false,
     "only items last used at least AGE ago: a number followed by h, d or w (12h, 30d, 2w)"},
    {"scan clean pick", "--kind", 0, "KIND[,KIND]", Values::KindList, "", true,
     "only items of these kinds or groups of kinds; may be repeated"},
    {"clean pick", "--safe", 0, "", Values::None, "", false, "only items that are safe to regenerate"},
    {"clean", "--delete", 0, "", Values::None, "", false,
     "delete the items for good instead of keeping them in the Trash"},
    {"empty", "--older-than", 0, "AGE", Values::Word, "12h 7d 30d 90d 2w", false,
     "only what was moved to the Trash at least AGE ago: a number followed by h, d or w (12h, 30d, 2w)"},
    {"clean pick empty", "--dry-run", 'n', "", Values::None, "", false, "show what would be done and change nothing"},
    {"clean empty", "--yes", 'y', "", Values::None, "", false,
     "do not ask for confirmation (required when standard input is not a terminal)"},
    {"history", "--json", 0, "", Values::None, "", false,
     "print the history as the get_reclaim_history command answers it"},
    {"roots", "--json", 0, "", Values::None, "", false, "print the list as JSON"},
    {"docker", "--json", 0, "", Values::None, "", false,
     "print the items as the get_docker_items command answers them"},
    {"undo", "--last", 0, "", Values::None, "", false, "every item of the newest reclaim that is still in the Trash"},
    {kEveryCommand, "--help", 'h', "", Values::None, "", false, "show this help"},
}};

// Compares whole words, so a command matches only a full entry of the list: "pick" is taken by
// "clean pick", while "pi" is taken by none. The list is split anew on each call.
bool takes(const OptionRow& row, std::string_view command) {
  const auto commands = split(row.commands);
  return std::ranges::find(commands, command) != commands.end();
}

}  // namespace

// Walks from word to word. find returns npos after the last separator, and min clamps that to the
// text's end so the final word is kept. When end equals start, as with a leading separator or two
// in a row, no word is added. Trace for " a  b": "a" is taken from position 1, position 3 is
// skipped, and "b" ends at 5; start becomes 6 and the loop stops. Empty text gives no words.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Both spans view namespace-scope arrays that live for the whole program, so callers may keep them
// and the row pointers taken from them.
std::span<const CommandRow> command_rows() { return kCommands; }
std::span<const OptionRow> option_rows() { return kOptions; }

// Linear search on the name only; returns a pointer into kCommands, or nullptr for an unknown
// name.
const CommandRow* find_command(std::string_view name) {
  const auto found = std::ranges::find(kCommands, name, &CommandRow::name);
  return found == kCommands.end() ? nullptr : &*found;
}

// Checks rows in table order, skipping those whose command list lacks command. A word matches
// either the long name exactly or, for rows with a short name, exactly a dash and that letter. So
// "-n" finds --dry-run for clean but nothing for scan, and "-ny" finds nothing because bundled
// letters are not split. The short_name test keeps rows without one out of the short comparison.
const OptionRow* find_option(std::string_view command, std::string_view word) {
  for (const OptionRow& row : kOptions) {
    if (!takes(row, command)) continue;
    if (word == row.name) return &row;
    if (row.short_name != 0 && word.size() == 2 && word[0] == '-' && word[1] == row.short_name) return &row;
  }
  return nullptr;
}

// Same membership test as find_option; the pointers refer into kOptions, in its order.
std::vector<const OptionRow*> options_of(std::string_view command) {
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : kOptions) {
    if (takes(row, command)) rows.push_back(&row);
  }
  return rows;
}

// Keeps the first occurrence of each word, so the order is kinds, then groups not already seen,
// then category short names not already seen. Rules without a group add nothing, and the duplicate
// check is a linear search of what has been gathered.
std::vector<std::string> kind_words() {
  std::vector<std::string> words;
  const auto add = [&words](std::string_view word) {
    if (std::ranges::find(words, word) == words.end()) words.emplace_back(word);
  };
  for (const std::string& kind : item_kinds()) add(kind);
  for (const auto& rule : scanners::kinds::all_rules()) {
    if (!rule.group.empty()) add(rule.group);
  }
  for (const std::string_view name : category_short_names()) add(name);
  return words;
}

}  // namespace quillbay::cli
