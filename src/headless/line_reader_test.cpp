/*
 * Sends each input through a real pipe from a writer thread and compares the text and too_long
 * flag of every line returned. The cases cover empty input, empty lines, an unterminated last
 * line, a line exactly at the cap next to one a byte over, and overlong lines spanning several
 * reads on both sides of a normal line. A final case is a line exactly as long as the cap.
 */
#include "headless/line_reader.h"

#include <unistd.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quillbay::headless {
namespace {

// Every line `LineReader` gives for `input` sent through a pipe, with a cap of `max_line` bytes.
std::vector<InputLine> lines_of(const std::string& input, std::size_t max_line) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe");
  // A separate writer thread is needed because a pipe buffers only so much, and writing everything
  // before reading could block; closing the write end gives the reader its end of input.
  std::thread writer([&] {
    std::size_t written = 0;
    while (written < input.size()) {
      const ssize_t n = ::write(ends[1], input.data() + written, input.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
  });
  LineReader reader(ends[0], max_line);
  std::vector<InputLine> lines;
  while (auto line = reader.next()) lines.push_back(std::move(*line));
  writer.join();
  ::close(ends[0]);
  return lines;
}

TEST(LineReader, SplitsLinesAndSkipsThoseOverTheCapWhole) {
  const std::string big(300000, 'x');  // spans several reads
  const struct {
    std::string input;
    std::size_t max_line;
    std::vector<std::pair<std::string, bool>> expected;  // text, too long
  } cases[] = {
      {"", 8, {}},
      {"a\nbc\n", 8, {{"a", false}, {"bc", false}}},
      {"a\n\nlast", 8, {{"a", false}, {"", false}, {"last", false}}},
      {"12345678\n123456789\nok\n", 8, {{"12345678", false}, {"", true}, {"ok", false}}},
      {"123456789", 8, {{"", true}}},
      {big + "\nnext\n" + big, 1000, {{"", true}, {"next", false}, {"", true}}},
      {big + "\n", big.size(), {{big, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    std::vector<std::pair<std::string, bool>> got;
    // Pairs make the whole sequence comparable in one check, including where too_long lines come
    // and that their text is empty.
    for (const InputLine& line : lines_of(c.input, c.max_line)) got.emplace_back(line.text, line.too_long);
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace quillbay::headless
