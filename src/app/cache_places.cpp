/*
 * Walks the kind rules that find tool caches and collects each cache folder they name for this
 * home and tool environment, as group and path pairs in rule order; preferences are never read, so
 * turned-off groups still appear.
 */
#include "app/cache_places.h"

#include <set>

#include "domain/text.h"
#include "scanners/kinds.h"

namespace quillbay::app {

domain::Json get_cache_places(const AppState& state) {
  domain::Json places = domain::Json::array();
  std::set<std::string> listed;
  for (const scanners::kinds::KindRule& rule : scanners::kinds::all_rules()) {
    if (!scanners::kinds::finds_category(rule, domain::ScanCategory::ToolCache)) continue;
    for (scanners::kinds::Place& place : scanners::kinds::cache_places(rule, state.home(), state.tool_environment())) {
      // A path already taken by an earlier rule is skipped, so the first rule naming it keeps it.
      if (!domain::is_valid_utf8(place.path) || !listed.insert(place.path).second) continue;
      places.push_back({{"group", rule.group}, {"path", std::move(place.path)}});
    }
  }
  return places;
}

}  // namespace quillbay::app
