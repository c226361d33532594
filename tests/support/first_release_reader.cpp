/*
 * Parses the text strictly and applies the first release's rules member by member, returning
 * nothing at the first one it would reject; absent members leave the view's defaults.
 */
#include "support/first_release_reader.h"

#include <cstdint>
#include <set>

#include "domain/json_text.h"

namespace quillbay::testing {

std::optional<FirstReleaseView> read_as_first_release(const std::string& text) {
  const auto json = domain::parse_json_strict(text);
  if (!json || !json->is_object()) return std::nullopt;
  FirstReleaseView view;
  // A version must be an unsigned integer below 2, so only 0 and 1 pass.
  if (const auto version = json->find("version");
      version != json->end() && (!version->is_number_unsigned() || version->get<std::uint64_t>() >= 2)) {
    return std::nullopt;
  }
  // lastScanMs may be null or an unsigned integer; its value is not kept.
  if (const auto last_scan = json->find("lastScanMs");
      last_scan != json->end() && !last_scan->is_null() && !last_scan->is_number_unsigned()) {
    return std::nullopt;
  }
  if (const auto roots = json->find("scanRoots"); roots != json->end()) {
    if (!roots->is_array()) return std::nullopt;
    for (const domain::Json& root : *roots) {
      if (!root.is_string()) return std::nullopt;
      view.scan_roots.push_back(root.get<std::string>());
    }
  }
  if (const auto history = json->find("reclaimHistory"); history != json->end()) {
    if (!history->is_array()) return std::nullopt;
    const std::set<std::string> categories = {"nodeModules", "xcodeDerivedData", "xcodeArchives", "docker"};
    for (const domain::Json& record : *history) {
      if (!record.is_object()) return std::nullopt;
      // All six members must exist, but only itemId and category are type-checked; a record with
      // category "docker" and no success member is rejected.
      for (const char* member : {"itemId", "timestampMs", "path", "category", "sizeBytes", "success"}) {
        if (!record.contains(member)) return std::nullopt;
      }
      if (!record["itemId"].is_string() || !record["category"].is_string() ||
          !categories.contains(record["category"].get<std::string>())) {
        return std::nullopt;
      }
      view.history_ids.push_back(record["itemId"].get<std::string>());
    }
  }
  if (const auto preferences = json->find("preferences"); preferences != json->end()) {
    if (!preferences->is_object()) return std::nullopt;
    // A missing theme keeps the default "system".
    if (const auto theme = preferences->find("theme"); theme != preferences->end()) {
      if (!theme->is_string()) return std::nullopt;
      view.theme = theme->get<std::string>();
    }
  }
  return view;
}

}  // namespace quillbay::testing
