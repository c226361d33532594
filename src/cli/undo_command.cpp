#include "cli/commands.h"
#include "cli/format.h"
#include "cli/table.h"
#include "cli/undo_selection.h"

namespace quillbay::cli {

int run_undo_command(const UndoArgs& args, Context& context) {
  const auto history = call_or_report(context, "undo", "get_reclaim_history");
  if (!history) return kExitFailed;
  auto chosen = args.last ? std::expected<std::vector<Json>, std::string>(last_reclaim(*history))
                          : records_named(*history, args.records, context.working_folder);
  if (!chosen) {
    report_error(context, "undo", chosen.error());
    return kExitUsage;
  }
  if (chosen->empty()) {
    context.out << "Nothing to put back.\n";
    return kExitOk;
  }
  Json keys = Json::array();
  for (const Json& record : *chosen) keys.push_back(record_key(record));
  const auto outcome = call_or_report(context, "undo", "restore_items", Json{{"records", keys}});
  if (!outcome) return kExitFailed;
  const bool colours = context.terminal.colours();
  std::uint64_t failed = 0;
  for (const Json& result : (*outcome)["records"]) {
    const std::string path = shorten_home(result.value("path", result.value("itemId", std::string())), context.home);
    if (result.value("success", false)) {
      context.out << paint("Put back", Colour::Green, colours) << "  " << path << '\n';
    } else {
      ++failed;
      context.out << paint("Failed", Colour::Red, colours) << "    " << path << ": "
                  << result.value("error", std::string("unknown reason")) << '\n';
    }
  }
  return failed > 0 ? kExitFailed : kExitOk;
}

}  // namespace quillbay::cli
