#include "cli/help.h"

#include <array>
#include <string>
#include <vector>

#include "scanners/kinds.h"

namespace quillbay::cli {
namespace {

constexpr std::string_view kOverview = R"(Usage: quillbay-cli COMMAND [OPTIONS]

Finds disk space held by development artefacts and moves chosen folders to
the Trash, sharing settings and history with the Quillbay window.

Commands:
  scan [ROOT...]     list what a scan finds, with totals per safety level
  clean [ITEM...]    move chosen items to the Trash
  history            show what was moved to the Trash, newest first
  roots              list, add or remove the folders that are scanned
  docker             show Docker's disk usage
  undo               put items back from the Trash
  help [COMMAND]     show the help of a command

Run "quillbay-cli COMMAND --help" for a command's options.
Colours are used on a terminal unless NO_COLOR is set.
Exit status: 0 when everything succeeded, 1 when something failed, 2 for a
usage error.
)";

constexpr std::string_view kScan = R"(Usage: quillbay-cli scan [ROOT...] [OPTIONS]

Scans the configured scan roots (or the given folders, which are not saved
as scan roots) and the standard Xcode folders, then lists the items found:
kind, name, path, size, last used, safety and id, followed by totals per
safety level. While it runs, a progress line is drawn on standard error
when that is a terminal.

Options:
  --json               print the results as the get_scan_results command
                       answers them (items narrowed and ordered by the
                       options below)
  --sort size|age|name largest first (default), least recently used first,
                       or by name
  --older-than AGE     only items last used at least AGE ago: a number
                       followed by h, d or w (12h, 30d, 2w)
  --kind KIND[,KIND]   only items of these kinds; may be repeated
  -h, --help           show this help

Kinds: an item's own kind (such as cargo), or a category: node (node_modules
folders), xcode-derived, xcode-archive, build-output, tool-cache.
)";

constexpr std::string_view kClean = R"(Usage: quillbay-cli clean [ITEM...] [OPTIONS]

Scans the configured scan roots, selects items, shows what would move and
its total, asks for confirmation, then moves the items to the Trash as the
window does: each is checked again first, and every outcome is added to
the history. Items that cannot be reclaimed (such as Xcode archives) are
never selected.

ITEM is an item's id, its folder or its project folder. Without items, every
item that passes the options is selected; at least one of ITEM, --safe,
--older-than or --kind is required.

Options:
  --safe               only items that are safe to regenerate
  --older-than AGE     only items last used at least AGE ago (12h, 30d, 2w)
  --kind KIND[,KIND]   only items of these kinds (see "scan --help")
  -n, --dry-run        show what would move and move nothing
  -y, --yes            do not ask for confirmation (required when standard
                       input is not a terminal)
  -h, --help           show this help

Exit status: 0 when every selected item moved (or nothing was selected),
1 when some did not, 2 for a usage error.
)";

constexpr std::string_view kHistory = R"(Usage: quillbay-cli history [--json]

Shows what was moved to the Trash (and what could not be), newest first:
the same history the window shows.

Options:
  --json       print the history as the get_reclaim_history command answers it
  -h, --help   show this help
)";

constexpr std::string_view kRoots = R"(Usage: quillbay-cli roots [list] [--json]
       quillbay-cli roots add FOLDER...
       quillbay-cli roots remove FOLDER...

Lists, adds or removes the folders whose projects are scanned. The window
uses the same list.

Options:
  --json       print the list as JSON
  -h, --help   show this help
)";

constexpr std::string_view kDocker = R"(Usage: quillbay-cli docker [--json]

Shows how much space Docker's images, containers, volumes and build cache
take, as Docker reports it. Quillbay does not remove any of it.

Options:
  --json       print the report as the get_docker_usage command answers it
  -h, --help   show this help
)";

constexpr std::string_view kUndo = R"(Usage: quillbay-cli undo ITEM...
       quillbay-cli undo --last

Puts items moved to the Trash back where they were, as the window's Put back
does, and marks their history records. ITEM is an item's id or its folder
(the newest record of it that can be put back); --last takes every item of
the newest reclaim. Nothing is put back over a folder that is there again.

Options:
  --last       every item of the newest reclaim that is still in the Trash
  -h, --help   show this help
)";

struct Help {
  std::string_view command;
  std::string_view text;
};

constexpr std::array<Help, 7> kHelp = {{
    {"", kOverview},
    {"scan", kScan},
    {"clean", kClean},
    {"history", kHistory},
    {"roots", kRoots},
    {"docker", kDocker},
    {"undo", kUndo},
}};

constexpr std::size_t kHelpWidth = 76;

// "Items' own kinds: cargo, gradle, ..." wrapped to the help's width.
std::string item_kinds_paragraph() {
  std::vector<std::string_view> kinds;
  for (const auto& rule : scanners::kinds::all_rules()) kinds.push_back(rule.kind);
  std::string text = "\nItems' own kinds:";
  std::size_t line_length = text.size() - 1;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string word = std::string(kinds[i]) + (i + 1 < kinds.size() ? "," : ".");
    if (line_length + 1 + word.size() > kHelpWidth) {
      text += "\n ";
      line_length = 1;
    }
    text += " " + word;
    line_length += 1 + word.size();
  }
  return text + "\n";
}

}  // namespace

std::optional<std::string> help_text(std::string_view command) {
  for (const Help& help : kHelp) {
    if (help.command != command) continue;
    std::string text(help.text);
    if (command == "scan") text += item_kinds_paragraph();
    return text;
  }
  return std::nullopt;
}

}  // namespace quillbay::cli
