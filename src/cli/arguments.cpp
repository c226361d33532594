#include "cli/arguments.h"

#include <array>
#include <charconv>
#include <functional>
#include <limits>

namespace quillbay::cli {
namespace {

using Words = std::vector<std::string>;
using Applied = std::expected<void, std::string>;

constexpr std::uint64_t kHourMs = 60ull * 60 * 1000;

struct Option {
  std::string_view name;  // with its dashes: "--older-than"
  char short_name = 0;    // 0 when it has none
  bool takes_value = false;
  std::function<Applied(std::string_view value)> apply;
};

struct Parsed {
  Words operands;
  bool help = false;
};

Applied set_flag(bool& flag) {
  flag = true;
  return {};
}

Applied add_kinds(std::vector<std::string>& kinds, std::string_view list) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view kind = list.substr(start, comma - start);
    if (kind.empty()) return std::unexpected("--kind needs a comma-separated list of kinds, such as node,cargo");
    kinds.emplace_back(kind);
    start = comma + 1;
  }
  return {};
}

Applied set_age(std::optional<std::uint64_t>& age, std::string_view text) {
  auto parsed = parse_age(text);
  if (!parsed) return std::unexpected(parsed.error());
  age = *parsed;
  return {};
}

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

const Option* find_option(const std::vector<Option>& options, std::string_view word) {
  for (const Option& option : options) {
    if (word == option.name) return &option;
    if (option.short_name != 0 && word.size() == 2 && word[0] == '-' && word[1] == option.short_name) return &option;
  }
  return nullptr;
}

// Options may come anywhere among the operands; "--" ends them, and
// "--name=value" gives a value in the same word.
std::expected<Parsed, std::string> parse_options(Words::const_iterator word, Words::const_iterator end,
                                                 const std::vector<Option>& options) {
  Parsed parsed;
  bool options_ended = false;
  for (; word != end; ++word) {
    const std::string_view text = *word;
    if (options_ended || text.size() < 2 || text[0] != '-') {
      parsed.operands.emplace_back(text);
      continue;
    }
    if (text == "--") {
      options_ended = true;
      continue;
    }
    if (text == "--help" || text == "-h") {
      parsed.help = true;
      continue;
    }
    const std::size_t equals = text.starts_with("--") ? text.find('=') : std::string_view::npos;
    const std::string_view name = text.substr(0, equals);
    const Option* option = find_option(options, name);
    if (option == nullptr) return std::unexpected("unknown option \"" + std::string(name) + "\"");
    std::string_view value;
    if (option->takes_value) {
      if (equals != std::string_view::npos) {
        value = text.substr(equals + 1);
      } else if (word + 1 != end) {
        value = *++word;
      } else {
        return std::unexpected(std::string(name) + " needs a value");
      }
    } else if (equals != std::string_view::npos) {
      return std::unexpected(std::string(name) + " takes no value");
    }
    if (auto applied = option->apply(value); !applied) return std::unexpected(applied.error());
  }
  return parsed;
}

std::vector<Option> filter_options(ItemFilter& filter) {
  return {
      {"--older-than", 0, true, [&filter](std::string_view v) { return set_age(filter.older_than_ms, v); }},
      {"--kind", 0, true, [&filter](std::string_view v) { return add_kinds(filter.kinds, v); }},
  };
}

Option json_option(bool& json) {
  return {"--json", 0, false, [&json](std::string_view) { return set_flag(json); }};
}

std::expected<Invocation, std::string> no_operands(const Parsed& parsed, Invocation invocation) {
  if (!parsed.operands.empty()) return std::unexpected("unexpected argument \"" + parsed.operands.front() + "\"");
  return invocation;
}

std::expected<Invocation, std::string> parse_scan(Words::const_iterator begin, Words::const_iterator end, bool& help) {
  ScanArgs args;
  std::vector<Option> options = filter_options(args.filter);
  options.push_back(json_option(args.json));
  options.push_back({"--sort", 0, true, [&args](std::string_view v) { return set_sort(args.sort, v); }});
  auto parsed = parse_options(begin, end, options);
  if (!parsed) return std::unexpected(parsed.error());
  help = parsed->help;
  args.roots = parsed->operands;
  return args;
}

std::expected<Invocation, std::string> parse_clean(Words::const_iterator begin, Words::const_iterator end, bool& help) {
  CleanArgs args;
  std::vector<Option> options = filter_options(args.filter);
  options.push_back({"--safe", 0, false, [&args](std::string_view) { return set_flag(args.filter.safe_only); }});
  options.push_back({"--dry-run", 'n', false, [&args](std::string_view) { return set_flag(args.dry_run); }});
  options.push_back({"--yes", 'y', false, [&args](std::string_view) { return set_flag(args.yes); }});
  auto parsed = parse_options(begin, end, options);
  if (!parsed) return std::unexpected(parsed.error());
  help = parsed->help;
  args.names = parsed->operands;
  const ItemFilter& filter = args.filter;
  if (!help && args.names.empty() && !filter.safe_only && !filter.older_than_ms && filter.kinds.empty()) {
    return std::unexpected("say what to move: --safe, --older-than, --kind, or items by id or folder");
  }
  return args;
}

// A command whose only option is --json and that takes no operands.
template <typename Args>
std::expected<Invocation, std::string> parse_json_only(Words::const_iterator begin, Words::const_iterator end,
                                                       bool& help) {
  Args args;
  auto parsed = parse_options(begin, end, {json_option(args.json)});
  if (!parsed) return std::unexpected(parsed.error());
  help = parsed->help;
  return no_operands(*parsed, args);
}

std::expected<Invocation, std::string> parse_roots(Words::const_iterator begin, Words::const_iterator end, bool& help) {
  RootsArgs args;
  auto parsed = parse_options(begin, end, {json_option(args.json)});
  if (!parsed) return std::unexpected(parsed.error());
  help = parsed->help;
  if (help) return args;
  Words& operands = parsed->operands;
  const std::string action = operands.empty() ? "list" : operands.front();
  if (!operands.empty()) operands.erase(operands.begin());
  if (action == "list") {
    return no_operands(*parsed, args);
  }
  if (action != "add" && action != "remove") {
    return std::unexpected("roots takes add, remove or list, not \"" + action + "\"");
  }
  if (operands.empty()) return std::unexpected("roots " + action + " needs at least one folder");
  args.action = action == "add" ? RootsArgs::Action::Add : RootsArgs::Action::Remove;
  args.paths = std::move(operands);
  return args;
}

std::expected<Invocation, std::string> parse_undo(Words::const_iterator begin, Words::const_iterator end, bool& help) {
  UndoArgs args;
  auto parsed =
      parse_options(begin, end, {{"--last", 0, false, [&args](std::string_view) { return set_flag(args.last); }}});
  if (!parsed) return std::unexpected(parsed.error());
  help = parsed->help;
  args.records = parsed->operands;
  if (!help && args.last == !args.records.empty()) {
    return std::unexpected("say what to put back: --last, or items by id or folder (not both)");
  }
  return args;
}

struct CommandEntry {
  std::string_view name;
  std::expected<Invocation, std::string> (*parse)(Words::const_iterator, Words::const_iterator, bool&);
};

constexpr std::array<CommandEntry, 6> kCommands = {{
    {"scan", parse_scan},
    {"clean", parse_clean},
    {"history", parse_json_only<HistoryArgs>},
    {"roots", parse_roots},
    {"docker", parse_json_only<DockerArgs>},
    {"undo", parse_undo},
}};

}  // namespace

std::expected<std::uint64_t, std::string> parse_age(std::string_view text) {
  const auto invalid = [text] {
    return std::unexpected("--older-than takes a number of hours, days or weeks such as 12h, 30d or 2w, not \"" +
                           std::string(text) + "\"");
  };
  if (text.size() < 2) return invalid();
  const char unit = text.back();
  const std::uint64_t unit_ms = unit == 'h' ? kHourMs : unit == 'd' ? 24 * kHourMs : unit == 'w' ? 7 * 24 * kHourMs : 0;
  std::uint64_t count = 0;
  const std::string_view digits = text.substr(0, text.size() - 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (unit_ms == 0 || error != std::errc() || end != digits.data() + digits.size() || count == 0) return invalid();
  if (count > std::numeric_limits<std::uint64_t>::max() / unit_ms) return invalid();
  return count * unit_ms;
}

std::expected<Invocation, UsageError> parse_arguments(const std::vector<std::string>& words) {
  if (words.empty() || words.front() == "--help" || words.front() == "-h") return HelpRequest{};
  const std::string& command = words.front();
  if (command == "help") {
    if (words.size() > 2) return std::unexpected(UsageError{"", "help takes at most one command"});
    return HelpRequest{words.size() == 2 ? words[1] : std::string()};
  }
  for (const CommandEntry& entry : kCommands) {
    if (entry.name != command) continue;
    bool help = false;
    auto parsed = entry.parse(words.begin() + 1, words.end(), help);
    if (help) return HelpRequest{command};
    if (!parsed) return std::unexpected(UsageError{command, parsed.error()});
    return *parsed;
  }
  return std::unexpected(UsageError{"", "unknown command \"" + command + "\""});
}

}  // namespace quillbay::cli
