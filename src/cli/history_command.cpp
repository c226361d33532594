#include "cli/commands.h"
#include "cli/format.h"
#include "cli/selection.h"
#include "cli/table.h"

namespace quillbay::cli {

int run_history_command(const HistoryArgs& args, Context& context) {
  const auto history = call_or_report(context, "history", "get_reclaim_history");
  if (!history) return kExitFailed;
  std::vector<Json> records(history->begin(), history->end());
  shape_items(records, args.shape.reverse, args.shape.limit);
  if (args.json) return print_json(context, Json(records));
  if (records.empty()) {
    context.out << "Nothing has been moved to the Trash yet.\n";
    return kExitOk;
  }
  const TableStyle style = table_style(context, args.look);
  Table table({{"WHEN"},
               {"RESULT"},
               {"SIZE", Align::Right},
               {"KIND"},
               {"PATH", Align::Left, Fit::Middle},
               {"REASON", Align::Left, Fit::End}});
  for (const Json& record : records) {
    const bool moved = record.value("success", false);
    const bool put_back = record.contains("restoredAtMs");
    table.add_row({
        {style.absolute ? format_date_time(record.value("timestampMs", std::uint64_t{0}))
                        : format_relative(record.value("timestampMs", std::uint64_t{0}), context.now_ms)},
        {put_back ? "put back"
         : moved  ? "moved"
                  : "failed",
         moved ? Colour::Green : Colour::Red},
        {format_bytes(record.value("sizeBytes", std::uint64_t{0}))},
        {kind_label(record)},
        {shorten_home(record.value("path", std::string()), context.home)},
        {record.value("error", std::string())},
    });
  }
  context.out << table.render(style.colours, style.width);
  return kExitOk;
}

}  // namespace quillbay::cli
