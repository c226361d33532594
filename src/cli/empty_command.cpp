/*
 * Implements `empty`. It first asks the core which records still have Trash entries; RecordAnswers
 * carries that answer both to the selection and to the table. It then walks the reclaim history
 * for the records that may be deleted and are old enough, shows them, asks for confirmation, and
 * passes their keys to delete_for_good.
 */
#include "cli/commands.h"
#include "cli/deletion.h"
#include "cli/format.h"
#include "cli/record_table.h"
#include "cli/undo_selection.h"

namespace quillbay::cli {
namespace {

// The records whose Trash entries the core says can be deleted for good,
// moved there at least `older_than_ms` ago when that is given; newest first.
std::optional<std::vector<Json>> still_in_trash(Context& context, const EmptyArgs& args, const RecordAnswers& answers) {
  const auto history = call_or_report(context, "empty", "get_reclaim_history");
  if (!history) return std::nullopt;
  std::vector<Json> chosen;
  for (const Json& record : *history) {
    if (!answers.can_delete_for_good(record)) continue;
    const auto moved_at = record.value("timestampMs", std::uint64_t{0});
    // A record stamped after `now` is skipped, which also keeps the unsigned subtraction from
    // wrapping. With now 10,000 and a move at 4,000 the age is 6,000: it is kept for --older-than
    // 5,000 and skipped for 7,000.
    if (args.older_than_ms && (context.now_ms < moved_at || context.now_ms - moved_at < *args.older_than_ms)) continue;
    chosen.push_back(record);
  }
  return chosen;
}

}  // namespace

int run_empty_command(const EmptyArgs& args, Context& context) {
  const auto presence = call_or_report(context, "empty", "get_trash_presence");
  if (!presence) return kExitFailed;
  const RecordAnswers answers(*presence);
  const auto chosen = still_in_trash(context, args, answers);
  if (!chosen) return kExitFailed;
  if (chosen->empty()) {
    context.out << "Nothing to delete: Quillbay has nothing in the Trash"
                << (args.older_than_ms ? " that old.\n" : ".\n");
    return kExitOk;
  }
  std::uint64_t bytes = 0;
  for (const Json& record : *chosen) bytes += record.value("sizeBytes", std::uint64_t{0});
  const std::string what = count_of(chosen->size(), "item", "items") + " (" + format_bytes(bytes) + ")";
  context.out << (args.dry_run ? "Would delete for good " + what + " from the Trash:\n"
                               : "To delete for good from the Trash: " + what + "\n")
              << record_table(*chosen, answers, context, table_style(context, TableLook{})) << '\n';
  const GoAhead step{"empty", "deleted", "Delete " + what + " for good? They cannot be put back.", args.dry_run,
                     args.yes};
  // A dry run ends here with kExitOk.
  if (const auto stopped = stop_before_change(context, step, kExitOk)) return *stopped;
  std::vector<Json> keys;
  for (const Json& record : *chosen) keys.push_back(record_key(record));
  const DeletionTally tally = delete_for_good(context, "empty", keys);
  context.out << "\nDeleted " << tally.deleted << " of " << count_of(chosen->size(), "item", "items") << ". "
              << freed_line(tally) << '\n';
  // Only records counted as failed decide the exit status, including every record of a refused
  // batch.
  return tally.failed > 0 ? kExitFailed : kExitOk;
}

}  // namespace quillbay::cli
