#include <algorithm>
#include <optional>

#include "app/reclaim_commands.h"
#include "cli/commands.h"
#include "cli/deletion.h"
#include "cli/format.h"
#include "cli/item_table.h"
#include "cli/table.h"
#include "cli/undo_selection.h"

namespace quillbay::cli {
namespace {

struct Tally {
  std::uint64_t moved = 0;
  std::uint64_t failed = 0;
  std::uint64_t bytes = 0;
  // When the history could not be saved: the save's message, and the moved
  // records it lacks (a later save that succeeds writes them all).
  std::optional<std::string> history_not_saved;
  std::vector<Json> unrecorded;
  std::vector<Json> moved_keys;  // {"itemId", "timestampMs"} of each record that moved
};

// Prints a record's outcome; a move on the way to deletion is told by the
// deletion instead.
void print_record(Context& context, const Json& record, bool for_good, Tally& tally) {
  const bool colours = context.terminal.colours();
  const std::string path = terminal_safe(shorten_home(record.value("path", std::string()), context.home));
  const auto bytes = record.value("sizeBytes", std::uint64_t{0});
  if (record.value("success", false)) {
    ++tally.moved;
    tally.bytes += bytes;
    tally.moved_keys.push_back(record_key(record));
    if (for_good) return;
    context.out << paint("Moved", Colour::Green, colours) << "   " << path << " (" << format_bytes(bytes) << ")\n";
  } else {
    ++tally.failed;
    context.out << paint("Failed", Colour::Red, colours) << "  " << path << ": "
                << terminal_safe(record.value("error", std::string("unknown reason"))) << '\n';
  }
}

// Reclaims in batches the command accepts, printing each item's outcome.
// Every batch carries the time of the first, so the clean is one reclaim
// to the history and to `undo --last`. Stops when the history cannot be
// saved: nothing more is moved that could not be found again.
Tally reclaim(Context& context, std::string_view command, const std::vector<Json>& items, bool for_good) {
  Tally tally;
  std::optional<std::uint64_t> operation_ms;
  for (std::size_t start = 0; start < items.size(); start += app::kMaxReclaimItems) {
    const std::size_t end = std::min(items.size(), start + app::kMaxReclaimItems);
    Json args = Json::object();
    args["itemIds"] = Json::array();
    for (std::size_t i = start; i < end; ++i) args["itemIds"].push_back(items[i]["id"]);
    if (operation_ms) args["operationMs"] = *operation_ms;
    const auto outcome = call(context.application, "reclaim_items", args);
    if (!outcome) {
      tally.failed += end - start;
      report_error(context, command, outcome.error());
      continue;
    }
    const Json& records = (*outcome)["records"];
    for (const Json& record : records) print_record(context, record, for_good, tally);
    if (!operation_ms && !records.empty()) operation_ms = records[0].value("timestampMs", std::uint64_t{0});
    if (!outcome->contains("historyNotSaved")) {
      tally.history_not_saved.reset();
      tally.unrecorded.clear();
      continue;
    }
    tally.history_not_saved = (*outcome)["historyNotSaved"].get<std::string>();
    for (const Json& record : records) {
      if (record.value("success", false)) tally.unrecorded.push_back(record);
    }
    break;
  }
  return tally;
}

// Tells where the folders the history lacks went, so they can be put back
// by hand.
void report_unrecorded(Context& context, std::string_view command, const Tally& tally) {
  report_error(context, command, "the history could not be saved: " + *tally.history_not_saved);
  context.err << "These folders are in the Trash but not in the history; to put one back, move it back by hand:\n";
  for (const Json& record : tally.unrecorded) {
    context.err << "  " << terminal_safe(shorten_home(record.value("path", std::string()), context.home))
                << "\n    is now " << terminal_safe(record.value("trashPath", std::string("in the Trash"))) << '\n';
  }
}

}  // namespace

std::expected<std::vector<Json>, std::string> choose_items(const CleanArgs& args, Context& context, const Json& all,
                                                           std::string_view refusal, std::uint64_t& skipped) {
  std::vector<Json> candidates;
  if (args.names.empty()) {
    // Only a clean that names nothing leaves the keep list out: a named item is taken.
    candidates = filter_items(all, args.filter, context.now_ms);
    context.err << kept_note(leave_out_kept(candidates, keep_list(context)));
  } else {
    auto named = find_named(all, args.names, context.working_folder);
    if (!named) return std::unexpected(named.error());
    candidates = std::move(*named);
    std::erase_if(candidates, [&](const Json& item) { return !matches(item, args.filter, context.now_ms); });
  }
  std::vector<Json> chosen;
  for (const Json& item : candidates) {
    if (is_selectable(item)) {
      chosen.push_back(item);
    } else if (!args.names.empty()) {
      ++skipped;
      const std::string why = item.value("inUseReason", item.value("explanation", std::string()));
      report_error(
          context, "clean",
          shorten_home(item.value("path", std::string()), context.home) + " " + std::string(refusal) + ": " + why);
    }
  }
  return chosen;
}

int run_clean_command(const CleanArgs& args, Context& context) {
  if (!args.filter.kinds.empty() && std::ranges::all_of(args.filter.kinds, is_docker_kind)) {
    return run_docker_clean(args, context);
  }
  if (std::ranges::any_of(args.filter.kinds, is_docker_kind)) {
    report_error(context, "clean", "Docker items are cleaned on their own: give only docker kinds to --kind");
    return kExitUsage;
  }
  auto results = scan_with_progress(context);
  if (!results) {
    report_error(context, "clean", results.error());
    return kExitFailed;
  }
  std::uint64_t skipped = 0;
  auto chosen = choose_items(args, context, (*results)["items"], "cannot be moved", skipped);
  if (!chosen) {
    report_error(context, "clean", chosen.error());
    return kExitUsage;
  }
  return review_and_move(*chosen, {"clean", args.dry_run, args.yes, args.look, args.delete_for_good},
                         skipped > 0 ? kExitFailed : kExitOk, context);
}

int review_and_move(const std::vector<Json>& chosen, const MoveRequest& request, int settled, Context& context) {
  if (chosen.empty()) {
    context.out << "Nothing to move.\n";
    return settled;
  }
  const bool for_good = request.delete_for_good;
  const std::string what = count_of(chosen.size(), "item", "items") + " (" + format_bytes(total_bytes(chosen)) + ")";
  if (request.dry_run) {
    context.out << (for_good ? "Would delete for good " : "Would move ") << what
                << (for_good ? ":\n" : " to the Trash:\n");
  } else {
    context.out << (for_good ? "To delete for good: " : "To move to the Trash: ") << what << '\n';
  }
  context.out << item_table(chosen, context.home, context.now_ms, table_style(context, request.look)) << '\n';
  const GoAhead step{
      request.command, for_good ? "deleted" : "moved",
      for_good ? "Delete " + what + " for good? This cannot be undone." : "Move " + what + " to the Trash?",
      request.dry_run, request.yes};
  if (const auto stopped = stop_before_change(context, step, settled)) return *stopped;
  const Tally tally = reclaim(context, request.command, chosen, for_good);
  if (tally.history_not_saved) {
    // Nothing is deleted that the history could not mark: it stays in the
    // Trash, where the message below finds it.
    context.out << "\nMoved " << tally.moved << " of " << count_of(chosen.size(), "item", "items") << " to the Trash, "
                << format_bytes(tally.bytes) << " reclaimed.\n"
                << std::flush;
    report_unrecorded(context, request.command, tally);
    return kExitFailed;
  }
  if (for_good) {
    const DeletionTally deleted = delete_for_good(context, request.command, tally.moved_keys);
    context.out << "\nDeleted " << deleted.deleted << " of " << count_of(chosen.size(), "item", "items") << ". "
                << freed_line(deleted) << '\n';
    return tally.failed > 0 || deleted.deleted < chosen.size() ? kExitFailed : settled;
  }
  context.out << "\nMoved " << tally.moved << " of " << count_of(chosen.size(), "item", "items") << " to the Trash, "
              << format_bytes(tally.bytes) << " reclaimed.\n";
  return tally.failed > 0 || tally.moved < chosen.size() ? kExitFailed : settled;
}

}  // namespace quillbay::cli
