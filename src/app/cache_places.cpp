#include "app/cache_places.h"

#include <set>

#include "domain/text.h"
#include "scanners/kinds.h"

namespace quillbay::app {

domain::Json get_cache_places(const AppState& state) {
  domain::Json places = domain::Json::array();
  std::set<std::string> listed;
  for (const scanners::kinds::KindRule& rule : scanners::kinds::all_rules()) {
    if (rule.category != domain::ScanCategory::ToolCache) continue;
    for (std::string& path : scanners::kinds::cache_places(rule, state.home(), state.tool_environment())) {
      if (!domain::is_valid_utf8(path) || !listed.insert(path).second) continue;
      places.push_back({{"group", rule.group}, {"path", std::move(path)}});
    }
  }
  return places;
}

}  // namespace quillbay::app
