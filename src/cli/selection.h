// Choosing and ordering the items of a scan, as `scan` lists them and
// `clean` moves them. Items are the JSON objects get_scan_results answers.
//
// A kind names items by their own `kind` member when they have one, and by
// their category otherwise: "node" (or "nodeModules") for node_modules
// folders, "xcode-derived" (or "xcodeDerivedData"), "xcode-archive" (or
// "xcodeArchives"), "build-output" (or "buildOutput") and "tool-cache" (or
// "toolCache"). A category's name also matches every item of that category
// whatever its own kind, so "build-output" takes every build output. A
// group of kinds (as the window's "What to look for" turns them off:
// "rust", "python", ...) matches the items of its kinds; where a group has
// the name of a kind ("dart"), the name means that kind alone.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records.h"

namespace quillbay::cli {

using domain::Json;

enum class SortKey { Size, Age, Name };

struct ItemFilter {
  std::vector<std::string> kinds;              // empty: every kind
  std::optional<std::uint64_t> older_than_ms;  // last used at least this long ago
  bool safe_only = false;                      // "safeToRegenerate" only
};

// The short name of a category ("node" for "nodeModules"); the category
// text itself for one without a short name.
std::string category_short_name(std::string_view category);

// What the KIND column shows: the item's kind, else its category's short name.
std::string kind_label(const Json& item);

bool matches_kind(const Json& item, std::string_view kind);

// Whether `kind` names a kind, a group of kinds or a category.
bool is_known_kind(std::string_view kind);

// Every item kind: the scanners' (cargo, ...), then Docker's (docker-image,
// ...); and whether `kind` is one of them.
std::vector<std::string> item_kinds();
bool is_item_kind(std::string_view kind);

// Whether `kind` names Docker's items: one of Docker's kinds, or "docker".
bool is_docker_kind(std::string_view kind);

// The categories' short names ("node", "xcode-derived", ...).
std::vector<std::string_view> category_short_names();

// Whether the item passes every condition of the filter. An item without a
// last-used time is never older than anything.
bool matches(const Json& item, const ItemFilter& filter, std::uint64_t now_ms);

// The items of `items` (an array) that pass the filter, in their order.
std::vector<Json> filter_items(const Json& items, const ItemFilter& filter, std::uint64_t now_ms);

// Size: largest first. Age: least recently used first, unknown times last.
// Name: by name, then path. Equal items keep their order.
void sort_items(std::vector<Json>& items, SortKey key);

// Reverses `items` when asked, then keeps the first `limit`.
void shape_items(std::vector<Json>& items, bool reverse, std::optional<std::size_t> limit);

// The items named by ids, item folders or project folders (a relative
// folder is taken from `working_folder`), each once, in the order of
// `items`. Fails with the user's message on the first name that matches
// nothing.
[[nodiscard]] std::expected<std::vector<Json>, std::string> find_named(const Json& items,
                                                                       const std::vector<std::string>& names,
                                                                       std::string_view working_folder);

// Whether the window would let the item be selected: eligible and
// supporting cleanup.
bool is_selectable(const Json& item);

// Takes out of `items` those on the keep list `never_suggest` (the paths the
// user asked never to have suggested): an item whose own folder or whose
// project's folder is listed. How many it took out.
std::size_t leave_out_kept(std::vector<Json>& items, const std::vector<std::string>& never_suggest);

}  // namespace quillbay::cli
