// A reader of the data file that knows only what the first release knew,
// to check that files written now stay readable by it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillbay::testing {

struct FirstReleaseView {
  std::vector<std::string> scan_roots;
  std::string theme = "system";
  std::vector<std::string> history_ids;
};

// What the first release makes of `text`: every member optional, unknown
// members ignored, a history record needs its six members and one of the
// four original categories, and anything else makes the whole file
// unusable (nothing).
std::optional<FirstReleaseView> read_as_first_release(const std::string& text);

}  // namespace quillbay::testing
