/*
 * Turns the command line's words into an Invocation. parse_arguments picks the command from the
 * first word; parse_options then splits the remaining words into options, checked against that
 * command's rows in the option table, and operands; finally the command's parse_* function applies
 * each option to its args struct and checks the operands. Every setter returns either nothing or
 * an error message, and apply_all stops at the first error. Errors carry the command's name so
 * usage output can point at its help.
 */
#include "cli/arguments.h"

#include <array>
#include <charconv>
#include <limits>

#include "cli/option_table.h"

namespace quillbay::cli {
namespace {

using Words = std::vector<std::string>;
using Applied = std::expected<void, std::string>;

// Milliseconds in one hour (3,600,000); days and weeks are multiples of it.
constexpr std::uint64_t kHourMs = 60ull * 60 * 1000;

// name is taken from the table row even when the short form was typed, so appliers compare long
// names only. value views into the words passed to parse_arguments, which must outlive it; it is
// empty for options that take no value.
struct Given {
  std::string_view name;  // the row's long name
  std::string_view value;
};

// options keeps the order given on the command line. --help sets help and is never stored as an
// option.
struct Parsed {
  std::vector<Given> options;
  Words operands;
  bool help = false;
};

// Reached when an option is in the command's table rows but its applier does not handle it;
// EveryOptionOfTheTableIsRead in the tests catches this.
Applied unknown_row(const Given& given) {
  return std::unexpected("the option " + std::string(given.name) + " is in the table but not read");
}

Applied set_flag(bool& flag) {
  flag = true;
  return {};
}

// Splits on commas and appends, so repeated --kind options add up. Because the loop runs while
// start <= size, a leading, doubled or trailing comma yields an empty piece and an error. For
// "node,cargo": piece 0–4 is "node", start becomes 5, find returns npos, which min turns into 10,
// piece "cargo", start becomes 11 and the loop ends.
Applied add_kinds(std::vector<std::string>& kinds, std::string_view list) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view kind = list.substr(start, comma - start);
    if (kind.empty()) return std::unexpected("--kind needs a comma-separated list of kinds, such as node,cargo");
    if (!is_known_kind(kind)) {
      std::string known;
      // The message lists every known kind, joined by ", ".
      for (const std::string& word : kind_words()) known += (known.empty() ? "" : ", ") + word;
      return std::unexpected("unknown kind \"" + std::string(kind) + "\"; --kind takes " + known);
    }
    kinds.emplace_back(kind);
    start = comma + 1;
  }
  return {};
}

// A later --older-than replaces an earlier one.
Applied set_age(std::optional<std::uint64_t>& age, std::string_view text) {
  auto parsed = parse_age(text);
  if (!parsed) return std::unexpected(parsed.error());
  age = *parsed;
  return {};
}

// Exact, case-sensitive match; a later --sort replaces an earlier one.
Applied set_sort(SortKey& key, std::string_view text) {
  if (text == "size")
    key = SortKey::Size;
  else if (text == "age")
    key = SortKey::Age;
  else if (text == "name")
    key = SortKey::Name;
  else
    return std::unexpected("--sort takes size, age or name, not \"" + std::string(text) + "\"");
  return {};
}

// from_chars must consume the whole text and may not overflow size_t, so signs, spaces, trailing
// characters and 0 are all rejected.
Applied set_limit(std::optional<std::size_t>& limit, std::string_view text) {
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count == 0) {
    return std::unexpected("--limit takes a whole number above 0, not \"" + std::string(text) + "\"");
  }
  limit = count;
  return {};
}

// Shared by every command that shows a table; any other name falls through to unknown_row.
Applied apply_look(TableLook& look, const Given& given) {
  if (given.name == "--wide") return set_flag(look.wide);
  if (given.name == "--absolute") return set_flag(look.absolute);
  return unknown_row(given);
}

Applied apply_shape(ListShape& shape, const Given& given) {
  if (given.name == "--limit") return set_limit(shape.limit, given.value);
  if (given.name == "--reverse") return set_flag(shape.reverse);
  return unknown_row(given);
}

// The options of `command` (its rows in the option table) among the words.
// Options may come anywhere among the operands; "--" ends them, and
// "--name=value" gives a value in the same word.
std::expected<Parsed, std::string> parse_options(std::string_view command, Words::const_iterator word,
                                                 Words::const_iterator end) {
  // Options may be mixed with operands. A word is an operand once "--" has been seen, when it is
  // shorter than two characters (so a lone "-" counts), or when it does not start with '-'.
  Parsed parsed;
  bool options_ended = false;
  for (; word != end; ++word) {
    const std::string_view text = *word;
    if (options_ended || text.size() < 2 || text[0] != '-') {
      parsed.operands.emplace_back(text);
      continue;
    }
    // "--" itself is dropped, not kept as an operand.
    if (text == "--") {
      options_ended = true;
      continue;
    }
    // '=' splits only long forms. A short form with '=' is looked up as a whole word and is
    // therefore unknown.
    const std::size_t equals = text.starts_with("--") ? text.find('=') : std::string_view::npos;
    const std::string_view name = text.substr(0, equals);
    const OptionRow* option = find_option(command, name);
    if (option == nullptr) return std::unexpected("unknown option \"" + std::string(name) + "\"");
    std::string_view value;
    // A value comes after '=' (possibly empty, as in "--kind=") or else from the next word, which
    // is consumed even if it starts with '-'.
    if (option->values != Values::None) {
      if (equals != std::string_view::npos) {
        value = text.substr(equals + 1);
      } else if (word + 1 != end) {
        value = *++word;
      } else {
        return std::unexpected(std::string(option->name) + " needs a value");
      }
    } else if (equals != std::string_view::npos) {
      return std::unexpected(std::string(option->name) + " takes no value");
    }
    // Parsing continues after --help, so a bad option later in the words still fails before help
    // is returned.
    if (option->name == "--help") {
      parsed.help = true;
    } else {
      parsed.options.push_back({option->name, value});
    }
  }
  return parsed;
}

// Applies every given option with `apply`, which knows its command's options.
template <typename Args, typename Apply>
Applied apply_all(const Parsed& parsed, Args& args, Apply apply) {
  // Options are applied in the order given; the first failure is returned and the rest are
  // skipped.
  for (const Given& given : parsed.options) {
    if (auto applied = apply(args, given); !applied) return applied;
  }
  return {};
}

// The last resort of most appliers; any name other than these two is reported as unread.
Applied apply_filter(ItemFilter& filter, const Given& given) {
  if (given.name == "--older-than") return set_age(filter.older_than_ms, given.value);
  if (given.name == "--kind") return add_kinds(filter.kinds, given.value);
  return unknown_row(given);
}

// Only the first unexpected operand is named.
std::expected<Invocation, std::string> no_operands(const Parsed& parsed, Invocation invocation) {
  if (!parsed.operands.empty()) return std::unexpected("unexpected argument \"" + parsed.operands.front() + "\"");
  return invocation;
}

std::expected<Invocation, std::string> parse_scan(const Parsed& parsed) {
  ScanArgs args;
  auto applied = apply_all(parsed, args, [](ScanArgs& scan, const Given& given) -> Applied {
    if (given.name == "--json") return set_flag(scan.json);
    if (given.name == "--sort") return set_sort(scan.sort, given.value);
    if (given.name == "--paths") return set_flag(scan.paths);
    if (given.name == "--null") return set_flag(scan.null_separated);
    // --limit and --reverse are recognised here before the fallback to apply_filter, which would
    // otherwise report them as unread.
    if (given.name == "--limit" || given.name == "--reverse") return apply_shape(scan.shape, given);
    if (given.name == "--wide" || given.name == "--absolute") return apply_look(scan.look, given);
    return apply_filter(scan.filter, given);
  });
  if (!applied) return std::unexpected(applied.error());
  // JSON output is checked against the path-only outputs after all options are applied, so the
  // order of the options does not matter.
  if (args.json && (args.paths || args.null_separated)) return std::unexpected("--json cannot go with --paths or -0");
  // Every operand becomes a root; none means the configured roots.
  args.roots = parsed.operands;
  return args;
}

std::expected<Invocation, std::string> parse_clean(const Parsed& parsed) {
  CleanArgs args;
  auto applied = apply_all(parsed, args, [](CleanArgs& clean, const Given& given) -> Applied {
    if (given.name == "--safe") return set_flag(clean.filter.safe_only);
    if (given.name == "--delete") return set_flag(clean.delete_for_good);
    if (given.name == "--dry-run") return set_flag(clean.dry_run);
    if (given.name == "--yes") return set_flag(clean.yes);
    if (given.name == "--wide" || given.name == "--absolute") return apply_look(clean.look, given);
    return apply_filter(clean.filter, given);
  });
  if (!applied) return std::unexpected(applied.error());
  args.names = parsed.operands;
  const ItemFilter& filter = args.filter;
  // At least one selector is required; --dry-run, --yes or --delete alone select nothing.
  if (args.names.empty() && !filter.safe_only && !filter.older_than_ms && filter.kinds.empty()) {
    return std::unexpected("say what to move: --safe, --older-than, --kind, or items by id or folder");
  }
  return args;
}

std::expected<Invocation, std::string> parse_pick(const Parsed& parsed) {
  PickArgs args;
  auto applied = apply_all(parsed, args, [](PickArgs& pick, const Given& given) -> Applied {
    if (given.name == "--sort") return set_sort(pick.sort, given.value);
    if (given.name == "--safe") return set_flag(pick.filter.safe_only);
    if (given.name == "--dry-run") return set_flag(pick.dry_run);
    if (given.name == "--wide" || given.name == "--absolute") return apply_look(pick.look, given);
    return apply_filter(pick.filter, given);
  });
  if (!applied) return std::unexpected(applied.error());
  return no_operands(parsed, args);
}

std::expected<Invocation, std::string> parse_history(const Parsed& parsed) {
  HistoryArgs args;
  auto applied = apply_all(parsed, args, [](HistoryArgs& history, const Given& given) -> Applied {
    if (given.name == "--json") return set_flag(history.json);
    if (given.name == "--wide" || given.name == "--absolute") return apply_look(history.look, given);
    // Anything other than --json and the look options goes to apply_shape, which reports any name
    // it does not know as unread.
    return apply_shape(history.shape, given);
  });
  if (!applied) return std::unexpected(applied.error());
  return no_operands(parsed, args);
}

std::expected<Invocation, std::string> parse_docker(const Parsed& parsed) {
  DockerArgs args;
  auto applied = apply_all(parsed, args, [](DockerArgs& docker, const Given& given) -> Applied {
    if (given.name == "--json") return set_flag(docker.json);
    return apply_look(docker.look, given);
  });
  if (!applied) return std::unexpected(applied.error());
  return no_operands(parsed, args);
}

std::expected<Invocation, std::string> parse_roots(const Parsed& parsed) {
  RootsArgs args;
  auto applied = apply_all(parsed, args, [](RootsArgs& roots, const Given& given) -> Applied {
    if (given.name == "--json") return set_flag(roots.json);
    return unknown_row(given);
  });
  if (!applied) return std::unexpected(applied.error());
  Words operands = parsed.operands;
  // The first operand chooses the action and defaults to list when there are no operands; the
  // action word itself is removed from the paths.
  const std::string action = operands.empty() ? "list" : operands.front();
  if (!operands.empty()) operands.erase(operands.begin());
  if (action == "list") {
    // list takes no operand besides its own word.
    if (!operands.empty()) return std::unexpected("unexpected argument \"" + operands.front() + "\"");
    return args;
  }
  if (action != "add" && action != "remove") {
    return std::unexpected("roots takes add, remove or list, not \"" + action + "\"");
  }
  if (operands.empty()) return std::unexpected("roots " + action + " needs at least one folder");
  args.action = action == "add" ? RootsArgs::Action::Add : RootsArgs::Action::Remove;
  args.paths = std::move(operands);
  return args;
}

std::expected<Invocation, std::string> parse_empty(const Parsed& parsed) {
  EmptyArgs args;
  auto applied = apply_all(parsed, args, [](EmptyArgs& empty, const Given& given) -> Applied {
    if (given.name == "--older-than") return set_age(empty.older_than_ms, given.value);
    if (given.name == "--dry-run") return set_flag(empty.dry_run);
    if (given.name == "--yes") return set_flag(empty.yes);
    return unknown_row(given);
  });
  if (!applied) return std::unexpected(applied.error());
  return no_operands(parsed, args);
}

std::expected<Invocation, std::string> parse_undo(const Parsed& parsed) {
  UndoArgs args;
  auto applied = apply_all(parsed, args, [](UndoArgs& undo, const Given& given) -> Applied {
    if (given.name == "--last") return set_flag(undo.last);
    return unknown_row(given);
  });
  if (!applied) return std::unexpected(applied.error());
  args.records = parsed.operands;
  // Exactly one of --last or named records is required: the test fails both with neither (false ==
  // false) and with both (true == true).
  if (args.last == !args.records.empty()) {
    return std::unexpected("say what to put back: --last, or items by id or folder (not both)");
  }
  return args;
}

// Binds a command word to the function that turns its parsed options into that command's args.
struct CommandEntry {
  std::string_view name;
  std::expected<Invocation, std::string> (*parse)(const Parsed&);
};

// Searched linearly by exact name, so the order of the entries does not matter.
constexpr std::array<CommandEntry, 8> kCommands = {{
    {"scan", parse_scan},
    {"clean", parse_clean},
    {"pick", parse_pick},
    {"empty", parse_empty},
    {"history", parse_history},
    {"roots", parse_roots},
    {"docker", parse_docker},
    {"undo", parse_undo},
}};

}  // namespace

// The last character gives the unit and the characters before it give the count. For "30d": 24 ×
// 3,600,000 = 86,400,000 ms per day, × 30 = 2,592,000,000.
std::expected<std::uint64_t, std::string> parse_age(std::string_view text) {
  const auto invalid = [text] {
    return std::unexpected("--older-than takes a number of hours, days or weeks such as 12h, 30d or 2w, not \"" +
                           std::string(text) + "\"");
  };
  // Rejects the empty text and a unit without digits, such as "d".
  if (text.size() < 2) return invalid();
  const char unit = text.back();
  // Any unit other than h, d or w gives 0, which the check below rejects.
  const std::uint64_t unit_ms = unit == 'h' ? kHourMs : unit == 'd' ? 24 * kHourMs : unit == 'w' ? 7 * 24 * kHourMs : 0;
  std::uint64_t count = 0;
  const std::string_view digits = text.substr(0, text.size() - 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // from_chars for an unsigned type accepts no sign, so "-1d" fails; "1.5d" and "3 d" fail because
  // parsing stops before the end of the digits.
  if (unit_ms == 0 || error != std::errc() || end != digits.data() + digits.size() || count == 0) return invalid();
  // Checked before multiplying, so a count such as 999999999999999 weeks, whose product would wrap
  // around, is refused instead.
  if (count > std::numeric_limits<std::uint64_t>::max() / unit_ms) return invalid();
  return count * unit_ms;
}

std::expected<Invocation, UsageError> parse_arguments(const std::vector<std::string>& words) {
  // No words at all, or a leading --help or -h, asks for the overview.
  if (words.empty() || words.front() == "--help" || words.front() == "-h") return HelpRequest{};
  const std::string& command = words.front();
  if (command == "help") {
    if (words.size() > 2) return std::unexpected(UsageError{"", "help takes at most one command"});
    // The word after help is passed on unchecked; it need not be a known command.
    return HelpRequest{words.size() == 2 ? words[1] : std::string()};
  }
  for (const CommandEntry& entry : kCommands) {
    if (entry.name != command) continue;
    const auto options = parse_options(command, words.begin() + 1, words.end());
    if (!options) return std::unexpected(UsageError{command, options.error()});
    // Help wins over the command's own checks, so "roots add --help" gives help even though no
    // folder was named.
    if (options->help) return HelpRequest{command};
    auto parsed = entry.parse(*options);
    if (!parsed) return std::unexpected(UsageError{command, parsed.error()});
    return *parsed;
  }
  // An unknown command carries an empty command name, since there is no help page to point at.
  return std::unexpected(UsageError{"", "unknown command \"" + command + "\""});
}

}  // namespace quillbay::cli
