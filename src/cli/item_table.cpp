/*
 * Renders item lists as tables. It reads each item's JSON fields (kind, name, path, size, last
 * change, safety, id) into cells. The fixed safety table gives each level's label, total wording
 * and colour; its order is the order of the totals' rows. Missing fields read as empty or zero
 * rather than failing.
 */
#include "cli/item_table.h"

#include <array>
#include <optional>

#include "cli/format.h"
#include "cli/selection.h"
#include "cli/table.h"
#include "domain/paths.h"

namespace quillbay::cli {
namespace {

struct SafetyWords {
  std::string_view level;
  const char* label;  // in the item table
  const char* total;  // in the totals
  Colour colour;
};

// `safety_of` returns pointers into this array, and `safety_totals` matches levels by comparing
// those addresses.
constexpr std::array<SafetyWords, 3> kSafety = {{
    {"safeToRegenerate", "safe", "Safe to reclaim", Colour::Green},
    {"reviewRecommended", "review", "Needs review", Colour::Yellow},
    {"highRisk", "high risk", "High risk", Colour::Red},
}};

const SafetyWords* safety_of(const domain::Json& item) {
  const std::string level = item.value("safety", std::string());
  for (const auto& words : kSafety) {
    if (words.level == level) return &words;
  }
  return nullptr;
}

std::uint64_t size_of(const domain::Json& item) { return item.value("sizeBytes", std::uint64_t{0}); }

std::optional<std::uint64_t> last_used(const domain::Json& item) {
  const auto found = item.find("lastModifiedMs");
  // A missing, signed, fractional or non-number value counts as absent and is shown as "—".
  if (found == item.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

Cell last_used_cell(const domain::Json& item, std::uint64_t now_ms, const TableStyle& style) {
  return {style.absolute ? format_date(last_used(item)) : format_relative(last_used(item), now_ms)};
}

Cell safety_cell(const domain::Json& item) {
  const SafetyWords* safety = safety_of(item);
  // An unknown level is shown as its raw text, uncoloured; an empty one leaves the cell empty.
  if (safety == nullptr) return {item.value("safety", std::string())};
  return {safety->label, safety->colour};
}

// The item's folder; for an item of several folders of one project, the
// project and how many of them it moves ("~/app (3 __pycache__ folders)").
std::string path_text(const domain::Json& item, const std::string& home) {
  std::string path = shorten_home(item.value("path", std::string()), home);
  const auto parts = item.find("parts");
  if (parts == item.end() || !parts->is_array() || parts->empty()) return path;
  const std::string first = (*parts)[0].value("path", std::string());
  // The folder word comes from the first part alone. An empty `parts` shows the bare path.
  const std::string folder(domain::last_component(first));
  return path + " (" + std::to_string(parts->size()) + " " + folder + (parts->size() == 1 ? " folder)" : " folders)");
}

}  // namespace

std::uint64_t total_bytes(const std::vector<domain::Json>& items) {
  std::uint64_t total = 0;
  for (const auto& item : items) total += size_of(item);
  return total;
}

std::string item_table(const std::vector<domain::Json>& items, const std::string& home, std::uint64_t now_ms,
                       const TableStyle& style) {
  // Under `style.width`, ID may be dropped, PATH cut in the middle and NAME at its end.
  Table table({{"KIND"},
               {"NAME", Align::Left, Fit::End},
               {"PATH", Align::Left, Fit::Middle},
               {"SIZE", Align::Right},
               {"LAST USED"},
               {"SAFETY"},
               {"ID", Align::Left, Fit::Drop}});
  for (const auto& item : items) {
    table.add_row({
        {kind_label(item)},
        {item.value("name", std::string())},
        {path_text(item, home)},
        {format_bytes(size_of(item))},
        last_used_cell(item, now_ms, style),
        safety_cell(item),
        {item.value("id", std::string()), Colour::Dim},
    });
  }
  return table.render(style.colours, style.width);
}

std::string docker_item_table(const std::vector<domain::Json>& items, std::uint64_t now_ms, const TableStyle& style) {
  Table table({{"KIND"},
               {"NAME", Align::Left, Fit::End},
               {"SIZE", Align::Right},
               {"LAST USED"},
               {"SAFETY"},
               {"STATUS"},
               {"ID", Align::Left, Fit::Drop}});
  for (const auto& item : items) {
    // A missing `eligible` counts as not eligible, so STATUS shows `inUseReason`, or "kept" if
    // there is none, dimmed.
    const bool eligible = item.value("eligible", false);
    table.add_row({
        {kind_label(item)},
        {item.value("name", std::string())},
        {format_bytes(size_of(item))},
        last_used_cell(item, now_ms, style),
        safety_cell(item),
        {eligible ? "can be deleted" : item.value("inUseReason", std::string("kept")),
         eligible ? Colour::None : Colour::Dim},
        {item.value("id", std::string()), Colour::Dim},
    });
  }
  return table.render(style.colours, style.width);
}

std::string safety_totals(const std::vector<domain::Json>& items, bool colours) {
  Table table({{"TOTAL"}, {"ITEMS", Align::Right}, {"SIZE", Align::Right}});
  for (const auto& words : kSafety) {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    for (const auto& item : items) {
      // An item of unknown safety fits no level, so it is counted only in "All"; the level rows
      // can then add up to less than that row.
      if (safety_of(item) != &words) continue;
      ++count;
      bytes += size_of(item);
    }
    table.add_row({{words.total, words.colour}, {std::to_string(count)}, {format_bytes(bytes)}});
  }
  table.add_row({{"All", Colour::Bold}, {std::to_string(items.size())}, {format_bytes(total_bytes(items))}});
  return table.render(colours);
}

}  // namespace quillbay::cli
