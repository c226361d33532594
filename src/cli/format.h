// How the command line writes sizes, times and paths: the same units and
// words as the window, so both tell the user the same figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbay::cli {

// Decimal byte count as the window writes it: "0 B", "999 B", "1.5 KB",
// "123 MB" (one decimal below 100 of a unit, chosen on the unrounded value).
std::string format_bytes(std::uint64_t bytes);

// "Just now", "5 minutes ago", "2 days ago", "4 months ago", "3 years ago";
// "In the future" for a later time; "—" when absent.
std::string format_relative(std::optional<std::uint64_t> ms, std::uint64_t now_ms);

// The local date: "2024-03-05"; "—" when absent.
std::string format_date(std::optional<std::uint64_t> ms);

// The local date and time to the minute: "2024-03-05 14:07".
std::string format_date_time(std::uint64_t ms);

// `path` with the home folder written as "~" ("/home/ann/dev" → "~/dev",
// "/home/ann" → "~"); other paths unchanged. A home of "/" shortens nothing.
std::string shorten_home(std::string_view path, std::string_view home);

// "1 item", "3 items".
std::string count_of(std::uint64_t count, std::string_view singular, std::string_view plural);

// `text` as it may be shown on a terminal: every control character, and
// every byte that is not part of valid UTF-8, written as an escape in the
// manner of `ls -b`: "\n", "\t", "\r", "\e" for escape, "\\" for a
// backslash, "\xHH" for any other (C1 controls such as U+009B included).
// A name from the disk can then neither move the cursor, nor set the
// window's title, nor start a line of its own.
std::string terminal_safe(std::string_view text);

// The text cut to `width` characters: its start and "…" (cut_end), or its
// start, "…" and its end (cut_middle, for paths). Unchanged when it fits.
std::string cut_end(std::string_view text, std::size_t width);
std::string cut_middle(std::string_view text, std::size_t width);

// The number of characters the text takes in a terminal: one per code
// point, continuation bytes not counted.
std::size_t display_width(std::string_view text);

}  // namespace quillbay::cli
