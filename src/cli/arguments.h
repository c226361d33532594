// The command line's words: which command, with which options. Parsing
// only reads the words; it touches nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/selection.h"

namespace quillbay::cli {

// `--help` (or `help [COMMAND]`, or no command at all): the text of
// `command`, empty for the overview.
struct HelpRequest {
  std::string command;
};

// How tables show: `wide` keeps every column whole on a narrow terminal;
// `absolute` shows dates where ages are shown.
struct TableLook {
  bool wide = false;
  bool absolute = false;
};

// How many rows, in which order.
struct ListShape {
  std::optional<std::size_t> limit;  // at most this many, after sorting
  bool reverse = false;              // the sort's order reversed
};

struct ScanArgs {
  std::vector<std::string> roots;  // empty: the configured scan roots
  bool json = false;
  SortKey sort = SortKey::Size;
  ItemFilter filter;
  ListShape shape;
  TableLook look;
  bool paths = false;           // only the items' paths, one a line
  bool null_separated = false;  // only the paths, each ended by a NUL
};

struct CleanArgs {
  ItemFilter filter;
  std::vector<std::string> names;  // ids, item folders or project folders
  bool dry_run = false;
  bool yes = false;
  TableLook look;
  bool delete_for_good = false;  // delete at once instead of keeping in the Trash
};

// Deleting for good what Quillbay moved to the Trash.
struct EmptyArgs {
  std::optional<std::uint64_t> older_than_ms;  // only what moved to the Trash at least this long ago
  bool dry_run = false;
  bool yes = false;
};

struct HistoryArgs {
  bool json = false;
  ListShape shape;
  TableLook look;
};

struct RootsArgs {
  enum class Action { List, Add, Remove };
  Action action = Action::List;
  std::vector<std::string> paths;
  bool json = false;
};

struct DockerArgs {
  bool json = false;
  TableLook look;
};

struct UndoArgs {
  std::vector<std::string> records;  // item ids or folders
  bool last = false;                 // every item of the newest reclaim
};

struct PickArgs {
  SortKey sort = SortKey::Size;
  ItemFilter filter;
  bool dry_run = false;
  TableLook look;
};

using Invocation =
    std::variant<HelpRequest, ScanArgs, CleanArgs, HistoryArgs, RootsArgs, DockerArgs, UndoArgs, PickArgs, EmptyArgs>;

// A usage error: the message and the command it concerns (empty when no
// command could be read), for pointing at its help.
struct UsageError {
  std::string command;
  std::string message;
};

// Reads the words after the program's name.
[[nodiscard]] std::expected<Invocation, UsageError> parse_arguments(const std::vector<std::string>& words);

// A duration such as "30d", "12h" or "2w" in milliseconds; a positive
// whole number followed by h (hours), d (days) or w (weeks).
[[nodiscard]] std::expected<std::uint64_t, std::string> parse_age(std::string_view text);

}  // namespace quillbay::cli
