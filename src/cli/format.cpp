/*
 * Text helpers for the command line: sizes in decimal units, counts with the right noun, relative
 * ages, local dates, paths shortened under home, escaping for a terminal, and cutting text to a
 * width. Widths are counted in code points, not bytes: display_width, cut_end and cut_middle all
 * count the bytes that are not UTF-8 continuation bytes, so each character counts as one column.
 */
#include "cli/format.h"

#include <algorithm>

#include <array>
#include <cmath>
#include <ctime>

#include "domain/paths.h"

namespace quillbay::cli {
namespace {

// Units step by 1000; anything past TB stays in TB.
constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
constexpr std::uint64_t kMinute = 60;
constexpr std::uint64_t kHour = 60 * kMinute;

std::tm local_time(std::uint64_t ms) {
  // Milliseconds are cut to whole seconds and read in the local time zone.
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  return parts;
}

std::string strftime_text(std::uint64_t ms, const char* pattern) {
  const std::tm parts = local_time(ms);
  std::array<char, 64> buffer{};
  // strftime returns 0 when the text does not fit, which gives an empty string.
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), pattern, &parts);
  return std::string(buffer.data(), length);
}

// Rounds half away from zero, as the window's Math.round does for
// non-negative values.
std::uint64_t rounded(double value) { return static_cast<std::uint64_t>(std::floor(value + 0.5)); }

}  // namespace

std::string format_bytes(std::uint64_t bytes) {
  if (bytes == 0) return "0 B";
  std::size_t unit = 0;
  auto value = static_cast<double>(bytes);
  // For example, 1,234,567 bytes becomes 1234.567 KB, then 1.234567 MB; that is below 100, so
  // tenths are used: rounded(12.34567) is 12, giving "1.2 MB".
  while (value >= 1000 && unit < kUnits.size() - 1) {
    value /= 1000;
    ++unit;
  }
  // Bytes, and values of 100 or more, get no decimal: 150,000 gives "150 KB" and 999 gives "999
  // B".
  if (value >= 100 || unit == 0) return std::to_string(rounded(value)) + " " + kUnits[unit];
  const std::uint64_t tenths = rounded(value * 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
}

std::string count_of(std::uint64_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string format_relative(std::optional<std::uint64_t> ms, std::uint64_t now_ms) {
  if (!ms) return "—";
  // Up to 500 ms in the future counts as now, and std::min then keeps the subtraction at zero.
  if (*ms > now_ms + 500) return "In the future";
  const std::uint64_t seconds = (now_ms - std::min(now_ms, *ms) + 500) / 1000;
  if (seconds < kMinute) return "Just now";
  // Each unit is rounded to the nearest step, so 90 s gives (90+30)/60 = 2 minutes, and 3,580 s
  // gives 60 minutes, which turns into "1 hour ago".
  const std::uint64_t minutes = (seconds + kMinute / 2) / kMinute;
  if (minutes < 60) return count_of(minutes, "minute", "minutes") + " ago";
  const std::uint64_t hours = (minutes + 30) / 60;
  if (hours < 24) return count_of(hours, "hour", "hours") + " ago";
  const std::uint64_t days = (hours + 12) / 24;
  if (days < 30) return count_of(days, "day", "days") + " ago";
  // Months are whole 30-day blocks and years whole 365-day blocks, both rounded down: 400 days
  // gives "1 year ago".
  if (days < 365) return count_of(std::max<std::uint64_t>(days / 30, 1), "month", "months") + " ago";
  return count_of(days / 365, "year", "years") + " ago";
}

std::string format_date(std::optional<std::uint64_t> ms) { return ms ? strftime_text(*ms, "%Y-%m-%d") : "—"; }

std::string format_date_time(std::uint64_t ms) { return strftime_text(ms, "%Y-%m-%d %H:%M"); }

std::string shorten_home(std::string_view path, std::string_view home) {
  // Paths outside home, an empty home and home "/" (which would turn every path into "~") are
  // returned unchanged.
  if (home.empty() || domain::paths_equal(home, "/") || !domain::path_is_within(path, home)) {
    return std::string(path);
  }
  // The components below home, joined again by single separators.
  const auto home_depth = domain::path_components(home).size();
  const auto components = domain::path_components(path);
  std::string shortened = "~";
  for (std::size_t i = home_depth; i < components.size(); ++i) {
    shortened += '/';
    shortened += components[i];
  }
  return shortened;
}

namespace {

// The length of the valid UTF-8 sequence at the start of `text` (1 to 4),
// or 0 when it does not start one. Overlong forms and surrogates are invalid.
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // low and high bound the second byte. They narrow for E0 (overlong), ED (surrogates), F0
  // (overlong) and F4 (above U+10FFFF); leads C0, C1 and F5 and above are rejected.
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    // Every later byte must have the 10xxxxxx continuation form.
    if ((byte(i) & 0xc0) != 0x80) return 0;
  }
  return length;
}

void append_hex_escape(std::string& out, unsigned char byte) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out += "\\x";
  // The high nibble comes first: 0xe9 gives "\xe9".
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0f];
}

}  // namespace

// Valid multibyte sequences are copied as they are. An invalid byte is escaped alone, and a C1
// control has both of its bytes escaped. The backslash is escaped too, so "\x" in the output
// always comes from this escaping; "a\x1b[31m" becomes "a\e[31m".
std::string terminal_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_length(text.substr(at));
    // U+0080..U+009F, the C1 controls: 0xc2 followed by 0x80..0x9f.
    const bool c1_control = length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
    if (length > 1 && !c1_control) {
      out += text.substr(at, length);
      at += length;
      continue;
    }
    // After an invalid byte, decoding starts again at the very next byte.
    if (length == 0 || c1_control) {
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
        append_hex_escape(out, static_cast<unsigned char>(text[at + i]));
      }
      at += std::max<std::size_t>(length, 1);
      continue;
    }
    switch (byte) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x1b:
        out += "\\e";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Other C0 controls and DEL become hex escapes.
        if (byte < 0x20 || byte == 0x7f) {
          append_hex_escape(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++at;
  }
  return out;
}

namespace {

// The byte offset where code point `count` of `text` starts (its size when
// the text has fewer).
std::size_t offset_of(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes do not start a code point.
    if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) continue;
    if (seen == count) return i;
    ++seen;
  }
  return text.size();
}

constexpr std::string_view kEllipsis = "…";

}  // namespace

std::string cut_end(std::string_view text, std::size_t width) {
  if (display_width(text) <= width) return std::string(text);
  if (width == 0) return {};
  // width-1 code points plus the ellipsis fill exactly `width`: "abcdef" at width 4 gives "abc…".
  return std::string(text.substr(0, offset_of(text, width - 1))) + std::string(kEllipsis);
}

std::string cut_middle(std::string_view text, std::size_t width) {
  const std::size_t length = display_width(text);
  if (length <= width) return std::string(text);
  // Below 3 there is no room for both a head and a tail.
  if (width < 3) return cut_end(text, width);
  // The end of a path names it best: it keeps the larger half.
  const std::size_t head = (width - 1) / 2;
  const std::size_t tail = width - 1 - head;
  return std::string(text.substr(0, offset_of(text, head))) + std::string(kEllipsis) +
         std::string(text.substr(offset_of(text, length - tail)));
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++width;
  }
  return width;
}

}  // namespace quillbay::cli
