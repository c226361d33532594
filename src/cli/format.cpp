#include "cli/format.h"

#include <array>
#include <cmath>
#include <ctime>

#include "domain/paths.h"

namespace quillbay::cli {
namespace {

constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
constexpr std::uint64_t kMinute = 60;
constexpr std::uint64_t kHour = 60 * kMinute;

std::tm local_time(std::uint64_t ms) {
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  return parts;
}

std::string strftime_text(std::uint64_t ms, const char* pattern) {
  const std::tm parts = local_time(ms);
  std::array<char, 64> buffer{};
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
  while (value >= 1000 && unit < kUnits.size() - 1) {
    value /= 1000;
    ++unit;
  }
  if (value >= 100 || unit == 0) return std::to_string(rounded(value)) + " " + kUnits[unit];
  const std::uint64_t tenths = rounded(value * 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
}

std::string count_of(std::uint64_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string format_relative(std::optional<std::uint64_t> ms, std::uint64_t now_ms) {
  if (!ms) return "—";
  const std::string date = strftime_text(*ms, "%Y-%m-%d");
  if (*ms > now_ms + 500) return date;
  const std::uint64_t seconds = (now_ms - std::min(now_ms, *ms) + 500) / 1000;
  if (seconds < kMinute) return "Just now";
  const std::uint64_t minutes = (seconds + kMinute / 2) / kMinute;
  if (minutes < 60) return count_of(minutes, "minute", "minutes") + " ago";
  const std::uint64_t hours = (minutes + 30) / 60;
  if (hours < 24) return count_of(hours, "hour", "hours") + " ago";
  const std::uint64_t days = (hours + 12) / 24;
  if (days < 30) return count_of(days, "day", "days") + " ago";
  return date;
}

std::string format_date_time(std::uint64_t ms) { return strftime_text(ms, "%Y-%m-%d %H:%M"); }

std::string shorten_home(std::string_view path, std::string_view home) {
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

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++width;
  }
  return width;
}

}  // namespace quillbay::cli
