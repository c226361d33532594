/*
 * Tests parse_arguments and parse_age on words as a user would type them. It checks the args each
 * command produces, which words lead to help, the usage errors and the command each one names,
 * and, across the option table, that every row's option is read by its command in both long and
 * short forms.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include "cli/option_table.h"

namespace quillbay::cli {
namespace {

// Milliseconds in one hour, for building expected ages.
constexpr std::uint64_t kHour = 60ull * 60 * 1000;

// Records a failure when parsing fails or yields another Invocation alternative, and returns a
// default Args so the calling test can keep checking.
template <typename Args>
Args parsed_as(const std::vector<std::string>& words) {
  const auto parsed = parse_arguments(words);
  if (!parsed) {
    ADD_FAILURE() << parsed.error().message;
    return {};
  }
  const Args* args = std::get_if<Args>(&*parsed);
  EXPECT_NE(args, nullptr);
  return args ? *args : Args{};
}

TEST(CliArguments, Ages) {
  EXPECT_EQ(parse_age("12h"), 12 * kHour);
  EXPECT_EQ(parse_age("30d"), 30 * 24 * kHour);
  EXPECT_EQ(parse_age("2w"), 14 * 24 * kHour);
  for (const char* bad :
       {"", "d", "30", "0d", "-1d", "1.5d", "30x", "3 d", "99999999999999999999d", "999999999999999w"}) {
    EXPECT_FALSE(parse_age(bad).has_value()) << bad;
  }
}

TEST(CliArguments, Scan) {
  // Options are interleaved with operands, --kind is given twice and accumulates, and "--" turns
  // "--c" into a root.
  const auto args = parsed_as<ScanArgs>({"scan", "a", "--kind", "node,cargo", "--older-than=30d", "--json", "b",
                                         "--sort", "age", "--kind=tool-cache", "--", "--c"});
  EXPECT_EQ(args.roots, (std::vector<std::string>{"a", "b", "--c"}));
  EXPECT_EQ(args.filter.kinds, (std::vector<std::string>{"node", "cargo", "tool-cache"}));
  EXPECT_EQ(parsed_as<ScanArgs>({"scan", "--kind", "rust,python,xcodeArchives"}).filter.kinds,
            (std::vector<std::string>{"rust", "python", "xcodeArchives"}));
  EXPECT_EQ(args.filter.older_than_ms, 30 * 24 * kHour);
  EXPECT_TRUE(args.json);
  EXPECT_EQ(args.sort, SortKey::Age);
  EXPECT_FALSE(args.filter.safe_only);
}

TEST(CliArguments, Clean) {
  // The short forms -n and -y must set dry_run and yes; the two words after them stay as names.
  const auto args = parsed_as<CleanArgs>({"clean", "--safe", "-n", "-y", "0123456789abcdef", "./x"});
  EXPECT_TRUE(args.filter.safe_only);
  EXPECT_TRUE(args.dry_run);
  EXPECT_TRUE(args.yes);
  EXPECT_EQ(args.names, (std::vector<std::string>{"0123456789abcdef", "./x"}));
  EXPECT_FALSE(parsed_as<CleanArgs>({"clean", "--kind", "node"}).yes);
}

TEST(CliArguments, Pick) {
  const auto args = parsed_as<PickArgs>({"pick", "--kind", "rust", "--safe", "-n", "--sort", "name", "--wide"});
  EXPECT_EQ(args.filter.kinds, (std::vector<std::string>{"rust"}));
  EXPECT_TRUE(args.filter.safe_only);
  EXPECT_TRUE(args.dry_run);
  EXPECT_EQ(args.sort, SortKey::Name);
  EXPECT_TRUE(args.look.wide);
  const auto plain = parsed_as<PickArgs>({"pick"});
  EXPECT_FALSE(plain.dry_run);
  EXPECT_TRUE(plain.filter.kinds.empty());
}

TEST(CliArguments, Roots) {
  EXPECT_EQ(parsed_as<RootsArgs>({"roots"}).action, RootsArgs::Action::List);
  EXPECT_TRUE(parsed_as<RootsArgs>({"roots", "list", "--json"}).json);
  const auto added = parsed_as<RootsArgs>({"roots", "add", "a", "b"});
  EXPECT_EQ(added.action, RootsArgs::Action::Add);
  EXPECT_EQ(added.paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parsed_as<RootsArgs>({"roots", "remove", "a"}).action, RootsArgs::Action::Remove);
}

TEST(CliArguments, Undo) {
  EXPECT_TRUE(parsed_as<UndoArgs>({"undo", "--last"}).last);
  EXPECT_EQ(parsed_as<UndoArgs>({"undo", "a", "b"}).records, (std::vector<std::string>{"a", "b"}));
  // Undo fails both with no selector and with --last plus a name.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"undo"}, {"undo", "--last", "a"}}) {
    const auto parsed = parse_arguments(bad);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().message.find("say what to put back"), std::string::npos);
  }
}

TEST(CliArguments, HelpForEveryCommand) {
  // "roots add --help" expects help for roots even though add has no folder, and the empty words
  // and the bare "help" expect the overview.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, ""},
      {{"--help"}, ""},
      {{"help"}, ""},
      {{"help", "clean"}, "clean"},
      {{"scan", "--help"}, "scan"},
      {{"clean", "-h"}, "clean"},
      {{"roots", "add", "--help"}, "roots"},
      {{"history", "--help"}, "history"},
      {{"docker", "-h"}, "docker"},
      {{"undo", "--help"}, "undo"},
  };
  for (const auto& [words, command] : cases) EXPECT_EQ(parsed_as<HelpRequest>(words).command, command);
}

TEST(CliArguments, UsageErrorsNameTheCommand) {
  // Each message is matched as a substring of the error; the command is empty when no command word
  // was read.
  const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
      {{"frobnicate"}, "", "unknown command \"frobnicate\""},
      {{"scan", "--bogus"}, "scan", "unknown option \"--bogus\""},
      {{"scan", "--sort", "colour"}, "scan", "--sort takes size, age or name"},
      {{"scan", "--older-than"}, "scan", "--older-than needs a value"},
      {{"scan", "--kind", "node,,cargo"}, "scan", "--kind needs"},
      {{"scan", "--kind", "bogus"}, "scan", "unknown kind \"bogus\"; --kind takes cargo, gradle,"},
      {{"clean", "--kind", "node,rusty", "-n"}, "clean", "unknown kind \"rusty\""},
      {{"scan", "--kind", "Cargo"}, "scan", "unknown kind \"Cargo\""},
      {{"scan", "--json=yes"}, "scan", "--json takes no value"},
      {{"clean"}, "clean", "say what to move"},
      {{"clean", "--dry-run"}, "clean", "say what to move"},
      {{"clean", "--safe", "--older-than", "1y"}, "clean", "--older-than takes"},
      {{"history", "extra"}, "history", "unexpected argument \"extra\""},
      {{"roots", "add"}, "roots", "roots add needs at least one folder"},
      {{"roots", "rename", "a"}, "roots", "roots takes add, remove or list"},
      {{"roots", "list", "a"}, "roots", "unexpected argument \"a\""},
      {{"docker", "--yes"}, "docker", "unknown option \"--yes\""},
      {{"pick", "--yes"}, "pick", "unknown option \"--yes\""},
      {{"pick", "./x"}, "pick", "unexpected argument \"./x\""},
      {{"help", "a", "b"}, "", "help takes at most one command"},
  };
  // ASSERT stops this test at the first case that parses, since its error could not be read.
  for (const auto& [words, command, message] : cases) {
    const auto parsed = parse_arguments(words);
    ASSERT_FALSE(parsed.has_value()) << message;
    EXPECT_EQ(parsed.error().command, command);
    EXPECT_NE(parsed.error().message.find(message), std::string::npos) << parsed.error().message;
  }
}

// A row added to the option table must also be read by its command: each
// option of each command is given (with a value its row offers) beside
// what makes the command complete, and must parse.
TEST(CliArguments, EveryOptionOfTheTableIsRead) {
  // Words that make a command valid on its own, so that only the option under test can make
  // parsing fail.
  const std::vector<std::pair<std::string_view, std::vector<std::string>>> complete = {
      {"clean", {"--safe"}}, {"undo", {"x"}}, {"roots", {"list"}}};
  for (const CommandRow& command : command_rows()) {
    for (const OptionRow* row : options_of(command.name)) {
      if (row->name == "--help") continue;
      std::vector<std::string> words = {std::string(command.name)};
      for (const auto& [name, more] : complete) {
        // Undo's "x" is left out when testing --last, because the two cannot be given together.
        if (name == command.name && !(name == "undo" && row->name == "--last"))
          words.insert(words.end(), more.begin(), more.end());
      }
      words.emplace_back(row->name);
      // Each option is given a value its row allows: the first suggestion for a word, the first
      // kind for a kind list, and "1" for text.
      if (row->values == Values::Word) words.push_back(split(row->suggestions).front());
      if (row->values == Values::KindList) words.push_back(kind_words().front());
      if (row->values == Values::Text) words.push_back("1");
      const auto parsed = parse_arguments(words);
      EXPECT_TRUE(parsed.has_value()) << command.name << " " << row->name << ": "
                                      << (parsed ? "" : parsed.error().message);
      if (row->short_name == 0) continue;
      // Replaces the long name with the short form: it is the last word, or the one before its
      // value.
      words[words.size() - (row->values == Values::None ? 1 : 2)] = std::string{'-', row->short_name};
      EXPECT_TRUE(parse_arguments(words).has_value()) << command.name << " -" << row->short_name;
    }
  }
}

}  // namespace
}  // namespace quillbay::cli
