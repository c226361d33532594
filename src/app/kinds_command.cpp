/*
 * Builds the get_kinds answer from the kind tables: each group's id and label, then each rule with
 * its category and safety as strings, its texts and its movable flag, both lists in table order.
 */
#include "app/kinds_command.h"

#include <string>

#include "scanners/kinds.h"

namespace quillbay::app {

domain::Json kinds_json() {
  domain::Json groups = domain::Json::array();
  for (const scanners::kinds::KindGroup& group : scanners::kinds::all_groups()) {
    groups.push_back({{"id", group.id}, {"label", group.label}});
  }
  domain::Json kinds = domain::Json::array();
  for (const scanners::kinds::KindRule& rule : scanners::kinds::all_rules()) {
    // movable is written last; the get_kinds tests expect it as the final member of every kind's
    // object.
    kinds.push_back({{"kind", rule.kind},
                     {"category", domain::to_string(rule.category)},
                     {"group", rule.group},
                     {"title", rule.title},
                     {"subtitle", rule.subtitle},
                     {"safety", domain::to_string(rule.safety)},
                     {"explanation", rule.explanation},
                     {"regenerateHint", rule.regenerate_hint},
                     {"movable", rule.movable}});
  }
  return {{"groups", std::move(groups)}, {"kinds", std::move(kinds)}};
}

}  // namespace quillbay::app
