/*
 * Keeps unread input in one buffer with a start offset. next searches for a newline from where its
 * previous search stopped; when none is found it calls fill, which appends up to one block read
 * from the descriptor. A line found to exceed the cap is dropped from the buffer at once. The
 * reader then skips to that line's newline and reports the line once, as too_long, with no text.
 */
#include "headless/line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace quillbay::headless {
namespace {

constexpr std::size_t kReadBlock = 1 << 16;

}  // namespace

bool LineReader::fill() {
  if (at_end_) return false;
  // Consumed bytes are dropped before each read, so the buffer holds little more than the current
  // line plus one block.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + kReadBlock);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + old_size, kReadBlock);
    // Interrupted reads are retried; any other error ends input just as a zero read does.
    if (n < 0 && errno == EINTR) continue;
    buffer_.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n <= 0) at_end_ = true;
    return n > 0;
  }
}

std::optional<InputLine> LineReader::next() {
  bool skipping = false;
  // For example, after 64 KiB with no newline, the next search starts at the newly read bytes
  // instead of rescanning those 64 KiB.
  std::size_t scanned = 0;  // bytes of this line already searched for a newline
  for (;;) {
    const std::size_t newline = buffer_.find('\n', start_ + scanned);
    if (newline != std::string::npos) {
      InputLine line;
      line.too_long = skipping || newline - start_ > max_line_;
      if (!line.too_long) line.text = buffer_.substr(start_, newline - start_);
      start_ = newline + 1;
      return line;
    }
    // While skipping, the buffer is cleared whenever it passes the cap, so memory stays near the
    // cap plus one block, however long the line is.
    if (buffer_.size() - start_ > max_line_) {
      // Too long already: drop what has come so far and look for the end.
      skipping = true;
      buffer_.clear();
      start_ = 0;
    }
    scanned = buffer_.size() - start_;
    if (!fill()) break;
  }
  // Nothing is returned only when no partial line remains; an unterminated overlong tail is still
  // reported once as too_long.
  if (start_ == buffer_.size() && !skipping) return std::nullopt;
  InputLine last;
  last.too_long = skipping || buffer_.size() - start_ > max_line_;
  if (!last.too_long) last.text = buffer_.substr(start_);
  start_ = buffer_.size();
  return last;
}

}  // namespace quillbay::headless
