// Splits a byte stream (standard input) into request lines of bounded size.
//
// Reads the descriptor directly in large blocks: no stream synchronisation,
// and a line longer than the cap is skipped to its end without being kept,
// so a hostile line costs neither memory nor the lines after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quillbay::headless {

inline constexpr std::size_t kMaxRequestLine = 16 * 1024 * 1024;

struct InputLine {
  std::string text;       // without its newline; empty when too long
  bool too_long = false;  // the line was longer than the cap and was skipped
};

class LineReader {
 public:
  LineReader(int fd, std::size_t max_line = kMaxRequestLine) : fd_(fd), max_line_(max_line) {}

  // The next line, or nothing at the end of input (or on a read error). A
  // last line without a newline still counts.
  std::optional<InputLine> next();

 private:
  bool fill();  // false at the end of input

  int fd_;
  std::size_t max_line_;
  std::string buffer_;
  std::size_t start_ = 0;  // first unread byte of buffer_
  bool at_end_ = false;
};

}  // namespace quillbay::headless
