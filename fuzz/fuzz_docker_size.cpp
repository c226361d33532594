// Docker's size texts. Any bytes must be safe; for ASCII texts the answer
// must also agree with a plain reading of the rule built on strtod: the
// first word, a decimal number up to the first letter, a known unit, the
// product rounded half away from zero and saturated to 64 bits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "scanners/docker.h"

namespace {

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, then digits with an optional fraction, or a fraction alone.
bool is_decimal(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  for (const std::string_view part : {whole, fraction}) {
    for (const char c : part) {
      if (!is_digit(c)) return false;
    }
  }
  return !whole.empty() || !fraction.empty();
}

std::optional<double> multiplier(std::string_view unit) {
  std::string upper;
  for (const char c : unit) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (upper == "B") return 1.0;
  if (upper == "KB") return 1e3;
  if (upper == "MB") return 1e6;
  if (upper == "GB") return 1e9;
  if (upper == "TB") return 1e12;
  if (upper == "KIB") return 1024.0;
  if (upper == "MIB") return 1048576.0;
  if (upper == "GIB") return 1073741824.0;
  if (upper == "TIB") return 1099511627776.0;
  return std::nullopt;
}

std::optional<std::uint64_t> expected_size(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && !is_ascii_space(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  std::size_t letter = 0;
  while (letter < word.size() && !is_letter(word[letter])) ++letter;
  if (letter == word.size()) return std::nullopt;
  const std::string_view number = word.substr(0, letter);
  const auto unit = multiplier(word.substr(letter));
  if (!is_decimal(number) || !unit) return std::nullopt;
  const std::string digits(number);
  const double value = std::round(std::strtod(digits.c_str(), nullptr) * *unit);
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto size_bytes = quillbay::scanners::docker::parse_docker_size(text);
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return 0;
  }
  if (size_bytes != expected_size(text)) {
    quillbay::fuzz::fail("parse_docker_size(\"" + std::string(text) +
                         "\") = " + (size_bytes ? std::to_string(*size_bytes) : "nothing") + ", expected " +
                         (expected_size(text) ? std::to_string(*expected_size(text)) : "nothing"));
  }
  return 0;
}
