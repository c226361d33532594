/*
 * Tests that pin the command line's wording to the window's. Each case table pairs an input with
 * its exact expected text, and the loops print the input on failure so a broken case can be found.
 * Cases sit at the edges where a unit, a word or a cut changes. The table test also covers padding
 * and colours, since sizes and paths end up in tables.
 */
#include "cli/format.h"

#include <gtest/gtest.h>

#include "cli/table.h"

namespace quillbay::cli {
namespace {

// 99'950 is 99.95 KB unrounded, below 100, so it keeps a decimal and rounds up to "100.0 KB".
// 999'999 is 999.999 KB, at least 100, so it drops the decimal and rounds to "1000 KB" without
// moving on to MB.
TEST(CliFormat, BytesInTheWindowsUnits) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 KB"},
      {1500, "1.5 KB"},
      {99'949, "99.9 KB"},
      {99'950, "100.0 KB"},
      {123'456'789, "123 MB"},
      {1'050'000'000, "1.1 GB"},
      {999'999, "1000 KB"},
      {5'000'000'000'000'000, "5000 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_bytes(bytes), text) << bytes;
}

TEST(CliFormat, RelativeTimes) {
  // Fixes the time zone so that the local date and time checked below come out the same on every
  // machine.
  setenv("TZ", "UTC", 1);
  const std::uint64_t now = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC
  const std::uint64_t minute = 60'000;
  // The cases pin each boundary: 59 seconds is still "Just now", 30 days is the first month, 364
  // days still reads "12 months", and 365 days is the first year.
  const std::vector<std::pair<std::optional<std::uint64_t>, std::string>> cases = {
      {std::nullopt, "—"},
      {now, "Just now"},
      {now - 59'000, "Just now"},
      {now - minute, "1 minute ago"},
      {now - 5 * minute, "5 minutes ago"},
      {now - 60 * minute, "1 hour ago"},
      {now - 24 * 60 * minute, "1 day ago"},
      {now - 29ull * 24 * 60 * minute, "29 days ago"},
      {now - 30ull * 24 * 60 * minute, "1 month ago"},
      {now - 364ull * 24 * 60 * minute, "12 months ago"},
      {now - 365ull * 24 * 60 * minute, "1 year ago"},
      {now + 2 * minute, "In the future"},
      {981'173'106'000, "22 years ago"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(format_relative(ms, now), text);
  EXPECT_EQ(format_date(981'173'106'000), "2001-02-03");
  EXPECT_EQ(format_date(std::nullopt), "—");
  EXPECT_EQ(format_date_time(981'173'106'000), "2001-02-03 04:05");
}

TEST(CliFormat, ShortensOnlyTheHomeFolder) {
  // "/home/anna" against home "/home/ann" stays whole, so only whole path components match. A
  // trailing or doubled slash on either side does not stop the match. A home of "/" or "" shortens
  // nothing.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/home/ann/dev/app", "/home/ann", "~/dev/app"},
      {"/home/ann", "/home/ann", "~"},
      {"/home/ann//dev/", "/home/ann/", "~/dev"},
      {"/home/anna/dev", "/home/ann", "/home/anna/dev"},
      {"/srv/dev", "/home/ann", "/srv/dev"},
      {"/srv/dev", "/", "/srv/dev"},
      {"/srv/dev", "", "/srv/dev"},
  };
  for (const auto& [path, home, text] : cases) EXPECT_EQ(shorten_home(path, home), text) << path << " in " << home;
}

TEST(CliTable, PadsByCharactersAndPaintsOnlyWhenAsked) {
  // "café" is five bytes but four characters, so its padding proves widths are counted by
  // character. The empty NOTE cell leaves no trailing spaces on its line.
  Table table({{"NAME"}, {"SIZE", Align::Right}, {"NOTE"}});
  table.add_row({{"café"}, {"1 B"}, {""}});
  table.add_row({{"x"}, {"10.5 KB", Colour::Green}, {"late"}});
  EXPECT_EQ(table.render(false),
            "NAME     SIZE  NOTE\n"
            "café      1 B\n"
            "x     10.5 KB  late\n");
  // Escapes appear only when `render` is asked for colours. The header is bold and a cell's own
  // colour wraps just its text.
  const std::string coloured = table.render(true);
  EXPECT_NE(coloured.find("\x1b[1mNAME\x1b[0m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[32m10.5 KB\x1b[0m"), std::string::npos);
}

}  // namespace
}  // namespace quillbay::cli

namespace quillbay::cli {
namespace {

TEST(TerminalSafe, EscapesWhatATerminalWouldObey) {
  // Valid UTF-8, U+00A0 included, passes through untouched. Controls, DEL, a lone byte, a
  // cut-short sequence, an overlong form and a surrogate each come out as escapes, one per byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain/path-1.2", "plain/path-1.2"},
      {"café ü 日本 🚀", "café ü 日本 🚀"},
      {"\x1b]0;owned\x07", "\\e]0;owned\\x07"},  // sets the window's title
      {"a\x1b[1A\x1b[2Kb", "a\\e[1A\\e[2Kb"},    // cursor up, erase line
      {"x\nMoved ~/fake (1 GB)", "x\\nMoved ~/fake (1 GB)"},
      {"tab\there\rback", "tab\\there\\rback"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"c1 \xc2\x9b"
       "2J",
       "c1 \\xc2\\x9b2J"},                   // U+009B, the one-byte CSI
      {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},  // U+00A0 is printable
      {"lone \x9b byte", "lone \\x9b byte"},
      {"cut \xe6\x97", "cut \\xe6\\x97"},  // a sequence cut short
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(terminal_safe(text), shown) << shown;
}

}  // namespace
}  // namespace quillbay::cli

namespace quillbay::cli {
namespace {

TEST(CliFormat, CutsToAWidthByCharacters) {
  // Width 29 is the text's own length, so nothing is cut. In the middle cuts the end gets the odd
  // character: width 12 leaves 11 characters, 5 from the start and 6 from the end
  // ("~/pro…odules"). Width 7 on the multibyte path splits 3 and 3.
  const std::vector<std::tuple<std::string, std::size_t, std::string, std::string>> cases = {
      // text, width, cut_end, cut_middle
      {"~/projects/alpha/node_modules", 40, "~/projects/alpha/node_modules", "~/projects/alpha/node_modules"},
      {"~/projects/alpha/node_modules", 29, "~/projects/alpha/node_modules", "~/projects/alpha/node_modules"},
      {"~/projects/alpha/node_modules", 28, "~/projects/alpha/node_modul…", "~/projects/al…a/node_modules"},
      {"~/projects/alpha/node_modules", 12, "~/projects/…", "~/pro…odules"},
      {"/ü/日本/ü/日本/ü", 7, "/ü/日本/…", "/ü/…本/ü"},
      {"abcdef", 2, "a…", "a…"},
      {"abcdef", 1, "…", "…"},
      {"abcdef", 0, "", ""},
  };
  for (const auto& [text, width, end, middle] : cases) {
    EXPECT_EQ(cut_end(text, width), end) << text << " to " << width;
    EXPECT_EQ(cut_middle(text, width), middle) << text << " to " << width;
    // Every result of `cut_middle` must fit the width, counted in characters.
    EXPECT_LE(display_width(cut_middle(text, width)), width);
  }
}

}  // namespace
}  // namespace quillbay::cli
