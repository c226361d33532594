/*
 * Lists Docker's storage for `docker` and deletes the chosen Docker items for `clean`. Both
 * commands start from docker_items_or_report, which stops early and reports why when Docker is
 * missing or not running. run_docker_clean uses the same choose_items and stop_before_change steps
 * as file cleaning, then hands the items to remove. remove sends their ids in batches to
 * "remove_docker_items", and print_record matches each returned record to its listed item to get a
 * name. A history that could not be saved is reported only after every batch has run.
 */
#include <algorithm>

#include "app/reclaim_commands.h"
#include "cli/commands.h"
#include "cli/format.h"
#include "cli/item_table.h"
#include "cli/table.h"

namespace quillbay::cli {
namespace {

constexpr std::string_view kForGoodNote =
    "Docker items are deleted for good, not moved to the Trash.\n"
    "\"quillbay-cli clean --kind docker-image\" (or docker-container, docker-volume,\n"
    "docker-build-cache) asks before it deletes any of them.\n";

// Docker's items, or nothing after telling the user why there are none.
std::optional<Json> docker_items_or_report(Context& context, std::string_view command) {
  // call_or_report has already printed the failure, so returning nothing is enough here.
  auto listing = call_or_report(context, command, "get_docker_items");
  if (!listing) return std::nullopt;
  if (!listing->value("installed", false)) {
    report_error(context, command, "Docker doesn't appear to be installed.");
    return std::nullopt;
  }
  if (!listing->value("running", false)) {
    // The core's own error text is preferred; an empty one falls back to the generic hint.
    const std::string error = listing->value("error", std::string());
    report_error(
        context, command,
        error.empty() ? "Docker is installed but not running — start the Docker service to see its storage." : error);
    return std::nullopt;
  }
  return listing;
}

// Docker's own summary, as the header of the list; empty when it has none.
std::string usage_table(Context& context) {
  const auto usage = call(context.application, "get_docker_usage");
  // A failed call, a stopped Docker or no categories all give an empty header, and no error is
  // printed.
  if (!usage || !usage->value("running", false) || (*usage)["categories"].empty()) return {};
  Table table({{"TYPE"},
               {"TOTAL", Align::Right},
               {"ACTIVE", Align::Right},
               {"SIZE", Align::Right},
               {"RECLAIMABLE", Align::Right}});
  // The byte columns are summed across the rows for the bold "All" line; its count columns stay
  // blank.
  std::uint64_t size = 0;
  std::uint64_t reclaimable = 0;
  for (const Json& row : (*usage)["categories"]) {
    size += row.value("sizeBytes", std::uint64_t{0});
    reclaimable += row.value("reclaimableBytes", std::uint64_t{0});
    table.add_row({{row.value("label", std::string())},
                   {std::to_string(row.value("totalCount", std::uint64_t{0}))},
                   {std::to_string(row.value("activeCount", std::uint64_t{0}))},
                   {format_bytes(row.value("sizeBytes", std::uint64_t{0}))},
                   {format_bytes(row.value("reclaimableBytes", std::uint64_t{0}))}});
  }
  table.add_row({{"All", Colour::Bold}, {""}, {""}, {format_bytes(size)}, {format_bytes(reclaimable)}});
  return table.render(context.terminal.colours());
}

struct Tally {
  std::uint64_t deleted = 0;
  std::uint64_t failed = 0;
  std::uint64_t freed = 0;
  // The save's message when the history lacks some deletions.
  std::optional<std::string> history_not_saved;
};

void print_record(Context& context, const Json& record, const std::vector<Json>& items, Tally& tally) {
  const bool colours = context.terminal.colours();
  // A linear search for each record; the listed item whose "id" equals the record's "itemId"
  // supplies the name, and otherwise the record's path is used.
  const auto item = std::ranges::find_if(items, [&record](const Json& each) { return each["id"] == record["itemId"]; });
  const std::string name =
      terminal_safe(item != items.end() ? item->value("name", std::string()) : record.value("path", std::string()));
  if (record.value("success", false)) {
    const auto freed = record.value("freedBytes", std::uint64_t{0});
    ++tally.deleted;
    tally.freed += freed;
    context.out << paint("Deleted", Colour::Green, colours) << "  " << name << " (" << format_bytes(freed)
                << " freed)\n";
  } else {
    ++tally.failed;
    context.out << paint("Failed", Colour::Red, colours) << "   " << name << ": "
                << terminal_safe(record.value("error", std::string("unknown reason"))) << '\n';
  }
}

// A refused batch counts all its items as failed and the next batch still runs. Once
// history_not_saved is set it stays set, holding the latest message seen.
Tally remove(Context& context, const std::vector<Json>& items) {
  Tally tally;
  for (std::size_t start = 0; start < items.size(); start += app::kMaxReclaimItems) {
    const std::size_t end = std::min(items.size(), start + app::kMaxReclaimItems);
    Json ids = Json::array();
    for (std::size_t i = start; i < end; ++i) ids.push_back(items[i]["id"]);
    const auto outcome = call(context.application, "remove_docker_items", Json{{"itemIds", ids}});
    if (!outcome) {
      tally.failed += end - start;
      report_error(context, "clean", outcome.error());
      continue;
    }
    for (const Json& record : (*outcome)["records"]) print_record(context, record, items, tally);
    if (outcome->contains("historyNotSaved"))
      tally.history_not_saved = (*outcome)["historyNotSaved"].get<std::string>();
  }
  return tally;
}

}  // namespace

int run_docker_command(const DockerArgs& args, Context& context) {
  const auto listing = docker_items_or_report(context, "docker");
  if (!listing) return kExitFailed;
  // With --json the listing is written as is, without the usage table.
  if (args.json) return print_json(context, *listing);
  const std::vector<Json> items((*listing)["items"].begin(), (*listing)["items"].end());
  context.out << usage_table(context);
  if (items.empty()) {
    context.out << "Docker holds no images, containers, volumes or build cache.\n";
    return kExitOk;
  }
  context.out << '\n'
              << docker_item_table(items, context.now_ms, table_style(context, args.look)) << '\n'
              << kForGoodNote;
  return kExitOk;
}

int run_docker_clean(const CleanArgs& args, Context& context) {
  const auto listing = docker_items_or_report(context, "clean");
  if (!listing) return kExitFailed;
  std::uint64_t skipped = 0;
  auto chosen = choose_items(args, context, (*listing)["items"], "cannot be deleted", skipped);
  if (!chosen) {
    report_error(context, "clean", chosen.error());
    return kExitUsage;
  }
  // Skipped named items make even a complete deletion end with kExitFailed, and a dry run too,
  // because this value is passed to stop_before_change.
  const int settled = skipped > 0 ? kExitFailed : kExitOk;
  if (chosen->empty()) {
    context.out << "Nothing to delete.\n";
    return settled;
  }
  const std::string what = count_of(chosen->size(), "item", "items") + " (" + format_bytes(total_bytes(*chosen)) + ")";
  context.out << (args.dry_run ? "Would delete " + what + " for good:\n" : "To delete for good: " + what + "\n")
              << docker_item_table(*chosen, context.now_ms, table_style(context, args.look)) << '\n';
  const GoAhead step{"clean", "deleted", "Delete " + what + " for good? Docker items do not go to the Trash.",
                     args.dry_run, args.yes};
  if (const auto stopped = stop_before_change(context, step, settled)) return *stopped;
  const Tally tally = remove(context, *chosen);
  // The summary is printed even when the history could not be saved.
  context.out << "\nDeleted " << tally.deleted << " of " << count_of(chosen->size(), "item", "items") << " for good, "
              << format_bytes(tally.freed) << " freed.\n";
  if (tally.history_not_saved) {
    // Flushing standard output first keeps the summary ahead of the error when both streams go to
    // the same terminal.
    context.out << std::flush;
    report_error(context, "clean", "the history could not be saved: " + *tally.history_not_saved);
    return kExitFailed;
  }
  // Fewer deletions than chosen items also fail, which covers records the core never answered for.
  return tally.failed > 0 || tally.deleted < chosen->size() ? kExitFailed : settled;
}

}  // namespace quillbay::cli
