/*
 * Puts back history records chosen by --last or by name: it fetches the history and the core's
 * trash answers, selects records with undo_selection, then calls restore_items in parts and prints
 * one line per record. A selection error exits with kExitUsage, an empty selection with kExitOk.
 */
#include <algorithm>

#include "app/reclaim_commands.h"
#include "cli/commands.h"
#include "cli/format.h"
#include "cli/table.h"
#include "cli/undo_selection.h"

namespace quillbay::cli {

int run_undo_command(const UndoArgs& args, Context& context) {
  const auto history = call_or_report(context, "undo", "get_reclaim_history");
  if (!history) return kExitFailed;
  const auto presence = call_or_report(context, "undo", "get_trash_presence");
  if (!presence) return kExitFailed;
  const RecordAnswers answers(*presence);
  // Wrapped in expected so both ways of choosing share one type; last_reclaim itself cannot fail.
  auto chosen = args.last ? std::expected<std::vector<Json>, std::string>(last_reclaim(*history, answers))
                          : records_named(*history, answers, args.records, context.working_folder);
  if (!chosen) {
    report_error(context, "undo", chosen.error());
    return kExitUsage;
  }
  if (chosen->empty()) {
    context.out << "Nothing to put back.\n";
    return kExitOk;
  }
  const bool colours = context.terminal.colours();
  std::uint64_t failed = 0;
  // A large reclaim is put back in parts of the size the command accepts.
  for (std::size_t start = 0; start < chosen->size(); start += app::kMaxReclaimItems) {
    const std::size_t end = std::min(chosen->size(), start + app::kMaxReclaimItems);
    Json keys = Json::array();
    for (std::size_t i = start; i < end; ++i) keys.push_back(record_key((*chosen)[i]));
    const auto outcome = call_or_report(context, "undo", "restore_items", Json{{"records", keys}});
    // A failed call stops here; the parts sent before it are not undone.
    if (!outcome) return kExitFailed;
    for (const Json& result : (*outcome)["records"]) {
      const std::string path =
          terminal_safe(shorten_home(result.value("path", result.value("itemId", std::string())), context.home));
      if (result.value("success", false)) {
        context.out << paint("Put back", Colour::Green, colours) << "  " << path << '\n';
      } else {
        ++failed;
        context.out << paint("Failed", Colour::Red, colours) << "    " << path << ": "
                    << terminal_safe(result.value("error", std::string("unknown reason"))) << '\n';
      }
    }
  }
  // A failed record does not stop the others; any one of them makes the exit kExitFailed.
  return failed > 0 ? kExitFailed : kExitOk;
}

}  // namespace quillbay::cli
