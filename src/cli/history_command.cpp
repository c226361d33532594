/*
 * Prints the history of moves to the Trash, either as JSON or as a table that also shows whether
 * each moved folder is still in the Trash.
 */
#include "cli/commands.h"
#include "cli/record_table.h"
#include "cli/selection.h"

namespace quillbay::cli {

int run_history_command(const HistoryArgs& args, Context& context) {
  const auto history = call_or_report(context, "history", "get_reclaim_history");
  if (!history) return kExitFailed;
  std::vector<Json> records(history->begin(), history->end());
  // Ordering and limiting come before the JSON branch, so both outputs show the same records.
  shape_items(records, args.shape.reverse, args.shape.limit);
  if (args.json) return print_json(context, Json(records));
  if (records.empty()) {
    context.out << "Nothing has been moved to the Trash yet.\n";
    return kExitOk;
  }
  // Asked only when there are records to show, and a failure here fails the command.
  const auto presence = call_or_report(context, "history", "get_trash_presence");
  if (!presence) return kExitFailed;
  context.out << record_table(records, RecordAnswers(*presence), context, table_style(context, args.look));
  return kExitOk;
}

}  // namespace quillbay::cli
