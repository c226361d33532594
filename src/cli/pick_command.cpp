#include <algorithm>
#include <csignal>
#include <sstream>

#include "cli/commands.h"
#include "cli/format.h"
#include "cli/item_table.h"
#include "cli/picker_list.h"
#include "cli/picker_screen.h"

namespace quillbay::cli {
namespace {

// What the filter looks in: the kind, the name and the path as the list
// shows them.
PickerEntry entry_of(const Json& item, const std::string& home) {
  return {kind_label(item) + " " + item.value("name", std::string()) + " " +
              shorten_home(item.value("path", std::string()), home),
          item.value("sizeBytes", std::uint64_t{0})};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

int run_pick_command(const PickArgs& args, Context& context) {
  if (!context.terminal.stdin_is_terminal || !context.terminal.stdout_is_terminal) {
    report_error(context, "pick", "the picker needs a terminal; to choose items in a script, use clean");
    return kExitUsage;
  }
  auto results = scan_with_progress(context);
  if (!results) {
    report_error(context, "pick", results.error());
    return kExitFailed;
  }
  std::vector<Json> items = filter_items((*results)["items"], args.filter, context.now_ms);
  std::erase_if(items, [](const Json& item) { return !is_selectable(item); });
  context.err << kept_note(leave_out_kept(items, keep_list(context)));
  sort_items(items, args.sort);
  if (items.empty()) {
    context.out << "Nothing to move.\n";
    return kExitOk;
  }
  std::vector<PickerEntry> entries;
  for (const Json& item : items) entries.push_back(entry_of(item, context.home));
  PickerList list(std::move(entries), 1);
  // The list's rows are the scan's table, fitted to the screen, without
  // colours: the screen marks the cursor itself.
  const auto lines = [&](std::size_t width) {
    return lines_of(item_table(items, context.home, context.now_ms, {false, width, args.look.absolute}));
  };
  const auto end = run_picker(list, "Move to the Trash", lines);
  if (!end) {
    report_error(context, "pick", end.error());
    return kExitFailed;
  }
  if (end->signal != 0) {
    // Ended as the signal ends a program, so a shell or a loop running this
    // one sees the interrupt; the terminal is already as it was.
    std::signal(end->signal, SIG_DFL);
    std::raise(end->signal);
    return 128 + end->signal;
  }
  if (end->step != PickerStep::Review) {
    context.out << "Nothing was moved.\n";
    return kExitFailed;
  }
  std::vector<Json> chosen;
  for (const std::size_t entry : list.selection()) chosen.push_back(items[entry]);
  return review_and_move(chosen, {"pick", args.dry_run, false, args.look}, kExitOk, context);
}

}  // namespace quillbay::cli
