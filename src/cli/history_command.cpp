#include "cli/commands.h"
#include "cli/format.h"
#include "cli/selection.h"
#include "cli/table.h"

namespace quillbay::cli {

int run_history_command(const HistoryArgs& args, Context& context) {
  const auto history = call_or_report(context, "history", "get_reclaim_history");
  if (!history) return kExitFailed;
  if (args.json) return print_json(context, *history);
  if (history->empty()) {
    context.out << "Nothing has been moved to the Trash yet.\n";
    return kExitOk;
  }
  Table table({{"WHEN"}, {"RESULT"}, {"SIZE", Align::Right}, {"KIND"}, {"PATH"}, {"REASON"}});
  for (const Json& record : *history) {
    const bool moved = record.value("success", false);
    const bool put_back = record.contains("restoredAtMs");
    table.add_row({
        {format_date_time(record.value("timestampMs", std::uint64_t{0}))},
        {put_back ? "put back"
         : moved  ? "moved"
                  : "failed",
         moved ? Colour::Green : Colour::Red},
        {format_bytes(record.value("sizeBytes", std::uint64_t{0}))},
        {category_short_name(record.value("category", std::string()))},
        {shorten_home(record.value("path", std::string()), context.home)},
        {record.value("error", std::string())},
    });
  }
  context.out << table.render(context.terminal.colours());
  return kExitOk;
}

}  // namespace quillbay::cli
