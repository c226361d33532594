/*
 * Builds the one-line progress text. update formats the phase, the item count and the bytes from a
 * progress payload and makes the text terminal-safe. It cuts the text to one column less than the
 * width and puts a carriage return and an erase-line sequence in front. clear gives that erase
 * sequence only once update has drawn something.
 */
#include "cli/progress_line.h"

#include "cli/format.h"

namespace quillbay::cli {
namespace {

constexpr const char* kEraseLine = "\r\x1b[K";

// The text cut to at most `width` code points.
std::string cut_to_width(const std::string& text, std::size_t width) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so only lead bytes are counted, and a cut
    // just before the next lead byte keeps multi-byte characters whole: width 2 on "aéb" gives
    // "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) continue;
    if (seen == width) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace

std::optional<std::string> ProgressLine::update(const domain::Json& progress, Clock::time_point now) {
  if (drawn_at_ && now - *drawn_at_ < kMinInterval) return std::nullopt;
  drawn_at_ = now;
  const auto items = progress.value("itemsDiscovered", std::uint64_t{0});
  const auto bytes = progress.value("bytesDiscovered", std::uint64_t{0});
  const std::string text = progress.value("phase", std::string("Scanning")) + " · " + count_of(items, "item", "items") +
                           " · " + format_bytes(bytes);
  return kEraseLine + cut_to_width(terminal_safe(text), width_ > 1 ? width_ - 1 : 0);
}

std::string ProgressLine::clear() const { return drawn_at_ ? kEraseLine : ""; }

}  // namespace quillbay::cli
