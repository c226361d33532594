/*
 * Checks the UTF-8 and white-space helpers on literal byte strings. Validity covers overlong
 * forms, surrogates, sequences above U+10FFFF and stray continuation bytes. Lossy conversion turns
 * a truncated multi-byte sequence into one U+FFFD. Trimming counts ideographic, no-break and
 * line-separator spaces as white space, but not the zero-width space.
 */
#include "domain/text.h"

#include <gtest/gtest.h>

namespace quillbay::domain {
namespace {

TEST(Utf8, ValidatesWellFormedSequencesOnly) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xc3\xa9", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xff", false},
      {"\xc3", false},
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"a\x80z", false},
  };
  // The bytes go into the failure message, so a failing case names its input.
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, LossyConversionReplacesEachBadSequence) {
  EXPECT_EQ(to_text_lossy("a\xffz"), "a\xef\xbf\xbdz");
  EXPECT_EQ(to_text_lossy("\xe2\x82"), "\xef\xbf\xbd");  // truncated sequence: one replacement
  EXPECT_EQ(to_text_lossy("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST(UnicodeSpace, TrimsEveryWhiteSpaceCodePointButNotOthers) {
  EXPECT_EQ(trim_unicode_space("\xe3\x80\x80 \t\xc2\xa0name\xe2\x80\xa8\n"), "name");
  EXPECT_EQ(trim_unicode_space("\xe2\x80\x8bname"), "\xe2\x80\x8bname");  // zero-width space is not white space
  EXPECT_TRUE(is_blank(" \xe2\x80\x83 "));
  EXPECT_FALSE(is_blank(" x "));
}

}  // namespace
}  // namespace quillbay::domain
