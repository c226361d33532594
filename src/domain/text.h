// UTF-8 and white-space helpers for byte strings that come from the file
// system or from other programs.
#pragma once

#include <string>
#include <string_view>

namespace quillbay::domain {

bool is_valid_utf8(std::string_view bytes);

// The bytes as text, every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_text_lossy(std::string_view bytes);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_space(char32_t code_point);

// The text without Unicode white space at either end. The text must be
// valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

// Whether the text holds only Unicode white space (true for an empty text).
bool is_blank(std::string_view text);

}  // namespace quillbay::domain
