/*
 * Renders history records as a six-column table with one row per record. WHEN is absolute or
 * relative as the style asks, RESULT comes from result_cell, and then come the size, the kind
 * label, the path with the home folder shortened and a reason.
 */
#include "cli/record_table.h"

#include "cli/format.h"
#include "cli/selection.h"
#include "cli/table.h"

namespace quillbay::cli {
namespace {

// What became of the record's item, newest news first. Docker's objects
// never go to the Trash: removing one deleted it.
Cell result_cell(const Json& record) {
  // The checks run in order, so a record both deleted and put back shows deleted. Only a
  // successful record with neither timestamp shows moved.
  const bool docker_removed = record.value("success", false) && record.value("category", std::string()) == "docker";
  if (record.contains("deletedAtMs") || docker_removed) return {"deleted", Colour::Green};
  if (record.contains("restoredAtMs")) return {"put back", Colour::Green};
  if (record.value("success", false)) return {"moved", Colour::Green};
  return {"failed", Colour::Red};
}

}  // namespace

std::string record_table(const std::vector<Json>& records, const RecordAnswers& answers, const Context& context,
                         const TableStyle& style) {
  Table table({{"WHEN"},
               {"RESULT"},
               {"SIZE", Align::Right},
               {"KIND"},
               {"PATH", Align::Left, Fit::Middle},
               {"REASON", Align::Left, Fit::End}});
  for (const Json& record : records) {
    const auto when = record.value("timestampMs", std::uint64_t{0});
    // REASON takes the record's error when it has one. The core's put-back refusal is looked up
    // for every row but only shown when there is no error.
    table.add_row({
        {style.absolute ? format_date_time(when) : format_relative(when, context.now_ms)},
        result_cell(record),
        {format_bytes(record.value("sizeBytes", std::uint64_t{0}))},
        {kind_label(record)},
        {shorten_home(record.value("path", std::string()), context.home)},
        {record.value("error", answers.put_back_refusal(record).value_or(std::string()))},
    });
  }
  return table.render(style.colours, style.width);
}

}  // namespace quillbay::cli
