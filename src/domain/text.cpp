/*
 * Validates, repairs and trims UTF-8 text with one shared decoder. decode_one reads a single code
 * point within the well-formed byte ranges and reports the code point and its length, or, for a
 * bad sequence, how many bytes to skip. is_valid_utf8 and to_text_lossy walk the input one decode
 * at a time, with the latter copying good sequences and writing U+FFFD for each bad one.
 * trim_unicode_space uses the same decoder from both ends, and is_blank builds on it.
 */
#include "domain/text.h"

#include <cstdint>

namespace quillbay::domain {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes consumed; for an invalid sequence, its maximal subpart
  bool valid;
};

// Decodes one code point at the start of `bytes` (which is not empty),
// following the rules of the Unicode standard for well-formed UTF-8.
Decoded decode_one(std::string_view bytes) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte_at(0);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t code_point = 0;
  // Some leads narrow the second byte's range: E0 needs at least A0 and F0 at least 90 to refuse
  // overlong forms, ED allows at most 9F to refuse surrogates, and F4 allows at most 8F to stay
  // below U+110000.
  unsigned char low = 0x80, high = 0xbf;  // range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code_point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code_point = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code_point = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    // C0, C1, F5 to FF and stray continuation bytes are invalid on their own and consume one byte.
    return {0xfffd, 1, false};
  }

  for (std::size_t i = 1; i < length; ++i) {
    // A truncated or bad continuation stops at i, so only the bytes already accepted form the
    // invalid unit. For E2 41 the length is 1, and 41 is then decoded afresh as A.
    if (i >= bytes.size()) return {0xfffd, i, false};
    const unsigned char next = byte_at(i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xbf;
    if (next < lo || next > hi) return {0xfffd, i, false};
    code_point = (code_point << 6) | (next & 0x3f);
  }
  return {code_point, length, true};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Decoded d = decode_one(bytes);
    if (!d.valid) return false;
    bytes.remove_prefix(d.length);
  }
  return true;
}

std::string to_text_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded d = decode_one(bytes);
    if (d.valid) {
      // Valid sequences are copied byte for byte rather than re-encoded.
      text.append(bytes.substr(0, d.length));
    } else {
      append_utf8(text, 0xfffd);
    }
    bytes.remove_prefix(d.length);
  }
  return text;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const Decoded d = decode_one(text);
    if (!d.valid || !is_unicode_space(d.code_point)) break;
    text.remove_prefix(d.length);
  }
  // Walk backwards to the start of the last code point each time.
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    const Decoded d = decode_one(text.substr(start));
    if (!d.valid || d.length != text.size() - start || !is_unicode_space(d.code_point)) break;
    text.remove_suffix(d.length);
  }
  return text;
}

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

}  // namespace quillbay::domain
