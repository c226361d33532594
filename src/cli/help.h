// The texts of `--help`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbay::cli {

// The help of `command`, or the overview for an empty name; nothing for a
// command that does not exist. The help of scan ends with every item kind
// a scan can find, from the scanners' own table.
std::optional<std::string> help_text(std::string_view command);

}  // namespace quillbay::cli
