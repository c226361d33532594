// The texts of `--help`.
#pragma once

#include <optional>
#include <string_view>

namespace quillbay::cli {

// The help of `command`, or the overview for an empty name; nothing for a
// command that does not exist.
std::optional<std::string_view> help_text(std::string_view command);

}  // namespace quillbay::cli
