/*
 * Picks and orders scan items, which are JSON objects, for the commands. A kind name the user
 * gives is matched against an item's own kind, its category, the category's short name or the
 * group of its kind rule. Filters, sorts and a limit build the printed lists, and find_named turns
 * ids or folders into items. Members are read through helpers that treat a wrong type as missing.
 */
#include "cli/selection.h"

#include <algorithm>
#include <array>
#include <set>

#include "domain/paths.h"
#include "scanners/docker_items.h"
#include "scanners/kinds.h"

namespace quillbay::cli {
namespace {

struct CategoryName {
  std::string_view category;
  std::string_view short_name;
};

constexpr std::string_view kDockerCategory = "docker";

// Maps each core category to the short name users type and see; docker keeps its own name.
// category_short_names returns the short names in this order.
constexpr std::array<CategoryName, 6> kCategoryNames = {{
    {"nodeModules", "node"},
    {"xcodeDerivedData", "xcode-derived"},
    {"xcodeArchives", "xcode-archive"},
    {"buildOutput", "build-output"},
    {"toolCache", "tool-cache"},
    {kDockerCategory, kDockerCategory},
}};

std::string text_member(const Json& item, const char* name) {
  const auto found = item.find(name);
  // A member that is missing or is not a string reads as an empty string.
  return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::uint64_t> number_member(const Json& item, const char* name) {
  const auto found = item.find(name);
  // Only unsigned JSON numbers count, so a negative or fractional value reads as missing.
  if (found == item.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

bool bool_member(const Json& item, const char* name) {
  const auto found = item.find(name);
  // True only for a member that is the boolean true.
  return found != item.end() && found->is_boolean() && found->get<bool>();
}

std::string absolute_from(std::string_view name, std::string_view working_folder) {
  if (domain::is_absolute_path(name)) return std::string(name);
  return domain::join_path(working_folder, name);
}

bool is_item_folder(const Json& item, const std::string& path) {
  if (domain::paths_equal(text_member(item, "path"), path)) return true;
  const std::string project = text_member(item, "projectPath");
  return !project.empty() && domain::paths_equal(project, path);
}

// The indexes of the items with the id `name`, else of those whose folder
// or project folder it is.
std::vector<std::size_t> named_by(const Json& items, const std::string& name, std::string_view working_folder) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (text_member(items[i], "id") == name) found.push_back(i);
  }
  const std::string path = absolute_from(name, working_folder);
  // Ids come first: when any item has the id, folders are not tried. A path for which
  // has_parent_reference holds matches no folder.
  if (!found.empty() || domain::has_parent_reference(path)) return found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (is_item_folder(items[i], path)) found.push_back(i);
  }
  return found;
}

bool is_docker_item_kind(std::string_view kind) {
  return std::ranges::find(scanners::docker::kItemKinds, kind) != scanners::docker::kItemKinds.end();
}

}  // namespace

std::string category_short_name(std::string_view category) {
  for (const auto& entry : kCategoryNames) {
    if (entry.category == category) return std::string(entry.short_name);
  }
  // An unknown category is shown as it stands.
  return std::string(category);
}

std::string kind_label(const Json& item) {
  const std::string kind = text_member(item, "kind");
  // The item's own kind when it has one, else its category's short name: category nodeModules with
  // no kind gives node.
  return kind.empty() ? category_short_name(text_member(item, "category")) : kind;
}

std::vector<std::string_view> category_short_names() {
  std::vector<std::string_view> names;
  for (const auto& entry : kCategoryNames) names.push_back(entry.short_name);
  return names;
}

std::vector<std::string> item_kinds() {
  std::vector<std::string> kinds;
  for (const auto& rule : scanners::kinds::all_rules()) {
    if (scanners::kinds::items_carry_kind(rule)) kinds.emplace_back(rule.kind);
  }
  // Docker item kinds come after the rule kinds that items carry.
  kinds.insert(kinds.end(), scanners::docker::kItemKinds.begin(), scanners::docker::kItemKinds.end());
  return kinds;
}

bool is_item_kind(std::string_view kind) {
  const auto* rule = scanners::kinds::find_rule(kind);
  return (rule != nullptr && scanners::kinds::items_carry_kind(*rule)) || is_docker_item_kind(kind);
}

bool is_docker_kind(std::string_view kind) { return kind == kDockerCategory || is_docker_item_kind(kind); }

bool is_known_kind(std::string_view kind) {
  if (is_item_kind(kind)) return true;
  const auto rules = scanners::kinds::all_rules();
  // The kinds no group turns off have an empty group, which is no kind's name.
  if (!kind.empty() && std::ranges::find(rules, kind, &scanners::kinds::KindRule::group) != rules.end()) return true;
  // Last come the categories and their short names, so both nodeModules and node are known.
  return std::ranges::any_of(
      kCategoryNames, [kind](const CategoryName& entry) { return entry.category == kind || entry.short_name == kind; });
}

bool matches_kind(const Json& item, std::string_view kind) {
  const std::string category = text_member(item, "category");
  const std::string own_kind = text_member(item, "kind");
  // For example, the kind node matches an item of category nodeModules through the short name.
  if (kind == own_kind || kind == category || kind == category_short_name(category)) return true;
  // A group's name stands for its kinds, unless it is a kind's own name too.
  if (scanners::kinds::find_rule(kind) != nullptr) return false;
  // Otherwise the item matches when the rule of its own kind names the wanted name as its group.
  const auto* rule = scanners::kinds::find_rule(own_kind);
  return rule != nullptr && rule->group == kind;
}

bool matches(const Json& item, const ItemFilter& filter, std::uint64_t now_ms) {
  // Every active filter must pass, but within the kinds one match is enough.
  if (filter.safe_only && text_member(item, "safety") != "safeToRegenerate") return false;
  if (!filter.kinds.empty() && std::none_of(filter.kinds.begin(), filter.kinds.end(),
                                            [&item](const std::string& kind) { return matches_kind(item, kind); })) {
    return false;
  }
  if (filter.older_than_ms) {
    const auto last_used = number_member(item, "lastModifiedMs");
    // An item without a usable lastModifiedMs, or with one later than now, fails. Testing the
    // later case first keeps the subtraction from wrapping. For example, with now 10000, last used
    // 4000 and older_than 5000, the age is 6000 and the item passes.
    if (!last_used || *last_used > now_ms || now_ms - *last_used < *filter.older_than_ms) return false;
  }
  return true;
}

std::vector<Json> filter_items(const Json& items, const ItemFilter& filter, std::uint64_t now_ms) {
  std::vector<Json> kept;
  for (const Json& item : items) {
    if (matches(item, filter, now_ms)) kept.push_back(item);
  }
  return kept;
}

void sort_items(std::vector<Json>& items, SortKey key) {
  // Largest first, with a missing size sorting as 0; the stable sorts keep the scan's order for
  // ties.
  const auto size = [](const Json& item) { return number_member(item, "sizeBytes").value_or(0); };
  switch (key) {
    case SortKey::Size:
      std::stable_sort(items.begin(), items.end(), [&](const Json& a, const Json& b) { return size(a) > size(b); });
      break;
    case SortKey::Age:
      // Oldest first; items with no time go after every item that has one.
      std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
        const auto ta = number_member(a, "lastModifiedMs");
        const auto tb = number_member(b, "lastModifiedMs");
        if (ta && tb) return *ta < *tb;
        return ta.has_value() && !tb.has_value();
      });
      break;
    case SortKey::Name:
      std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
        // By name, then by path when names are equal.
        const auto ka = std::make_pair(text_member(a, "name"), text_member(a, "path"));
        const auto kb = std::make_pair(text_member(b, "name"), text_member(b, "path"));
        return ka < kb;
      });
      break;
  }
}

void shape_items(std::vector<Json>& items, bool reverse, std::optional<std::size_t> limit) {
  if (reverse) std::reverse(items.begin(), items.end());
  // A limit equal to or above the size changes nothing.
  if (limit && items.size() > *limit) items.resize(*limit);
}

std::expected<std::vector<Json>, std::string> find_named(const Json& items, const std::vector<std::string>& names,
                                                         std::string_view working_folder) {
  std::set<std::size_t> chosen;
  for (const std::string& name : names) {
    const auto found = named_by(items, name, working_folder);
    // One unknown name fails the whole call, and no items are returned.
    if (found.empty()) {
      return std::unexpected("\"" + name +
                             "\" is not an item of the scan: give an item's id, its folder or its "
                             "project folder.");
    }
    chosen.insert(found.begin(), found.end());
  }
  std::vector<Json> named;
  // The set drops items named more than once and returns them in scan order, not in the order the
  // names were given.
  for (const std::size_t i : chosen) named.push_back(items[i]);
  return named;
}

// Both flags must be the boolean true.
bool is_selectable(const Json& item) { return bool_member(item, "eligible") && bool_member(item, "cleanupSupported"); }

std::size_t leave_out_kept(std::vector<Json>& items, const std::vector<std::string>& never_suggest) {
  if (never_suggest.empty()) return 0;
  // Exact string comparison, not paths_equal, against the item's path or project path; the number
  // erased is returned for kept_note.
  const auto listed = [&never_suggest](const Json& item, const char* member) {
    const auto found = item.find(member);
    return found != item.end() && found->is_string() &&
           std::ranges::find(never_suggest, found->get_ref<const std::string&>()) != never_suggest.end();
  };
  return std::erase_if(items,
                       [&listed](const Json& item) { return listed(item, "path") || listed(item, "projectPath"); });
}

}  // namespace quillbay::cli
