/*
 * Deletes Trash entries for good by sending their record keys to the core's "delete_from_trash" in
 * batches no larger than app::kMaxReclaimItems, printing each record's outcome as it comes back.
 * delete_for_good builds up the counts and the free-space readings, and freed_line turns them into
 * the summary, so freed_line only makes sense after it.
 */
#include "cli/deletion.h"

#include <algorithm>
#include <string>

#include "app/reclaim_commands.h"
#include "cli/format.h"
#include "cli/table.h"

namespace quillbay::cli {

DeletionTally delete_for_good(Context& context, std::string_view command, const std::vector<Json>& keys) {
  DeletionTally tally;
  const bool colours = context.terminal.colours();
  for (std::size_t start = 0; start < keys.size(); start += app::kMaxReclaimItems) {
    const std::size_t end = std::min(keys.size(), start + app::kMaxReclaimItems);
    // Copies keys[start, end) into one JSON array; were the limit 100, 250 keys would go as parts
    // 0–100, 100–200 and 200–250.
    const Json part(std::vector<Json>(keys.begin() + static_cast<std::ptrdiff_t>(start),
                                      keys.begin() + static_cast<std::ptrdiff_t>(end)));
    const auto outcome = call(context.application, "delete_from_trash", Json{{"records", part}});
    if (!outcome) {
      tally.failed += end - start;
      report_error(context, command, outcome.error());
      continue;
    }
    // Only the first answer that carries a reading sets the "before" value.
    if (!tally.free_before && outcome->contains("freeBytesBefore")) {
      tally.free_before = (*outcome)["freeBytesBefore"].get<std::uint64_t>();
    }
    // Each answer that carries a reading overwrites "after", so it ends as the last part's
    // reading.
    if (outcome->contains("freeBytesAfter")) tally.free_after = (*outcome)["freeBytesAfter"].get<std::uint64_t>();
    for (const Json& result : (*outcome)["records"]) {
      // A result without a path is named by its item id.
      const std::string path =
          terminal_safe(shorten_home(result.value("path", result.value("itemId", std::string())), context.home));
      if (result.value("success", false)) {
        ++tally.deleted;
        const auto bytes = result.value("freedBytes", std::uint64_t{0});
        tally.bytes += bytes;
        context.out << paint("Deleted", Colour::Green, colours) << "  " << path << " (" << format_bytes(bytes) << ")\n";
      } else {
        ++tally.failed;
        context.out << paint("Failed", Colour::Red, colours) << "   " << path << ": "
                    << terminal_safe(result.value("error", std::string("unknown reason"))) << '\n';
      }
    }
  }
  return tally;
}

std::string freed_line(const DeletionTally& tally) {
  // If either reading is missing, the sum of the deleted folders' sizes is shown instead.
  if (!tally.free_before || !tally.free_after) return "Freed " + format_bytes(tally.bytes) + ".";
  // Other programs write too, so the free space may even have shrunk.
  const std::uint64_t grown = *tally.free_after > *tally.free_before ? *tally.free_after - *tally.free_before : 0;
  return "Freed " + format_bytes(grown) + " \u2014 " + format_bytes(*tally.free_after) + " free now.";
}

}  // namespace quillbay::cli
