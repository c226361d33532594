/*
 * Runs a scan and prints its items. Roots given on the command line first replace the saved ones,
 * and progress is drawn on standard error while the core scans. The items are then filtered,
 * cleared of never-suggest entries, sorted, reversed and cut. They print as paths, as JSON or as a
 * table, with notes on standard error about a cancelled scan, unreadable places and left-out
 * items.
 */
#include <memory>

#include "cli/commands.h"
#include "cli/format.h"
#include "cli/item_table.h"
#include "cli/progress_line.h"
#include "domain/paths.h"

namespace quillbay::cli {
namespace {

std::string scan_notes(const Json& results) {
  std::string notes;
  const std::string status = results.value("status", std::string());
  if (status == "cancelled") notes += "The scan was cancelled; the list is incomplete.\n";
  const Json& summary = results["summary"];
  // A summary that is missing or is not an object counts no unreadable places.
  const auto unreadable = summary.is_object() ? summary.value("inaccessibleCount", std::uint64_t{0}) : 0;
  if (unreadable > 0) {
    notes += count_of(unreadable, "place", "places") + " could not be read; sizes there are lower bounds.\n";
  }
  return notes;
}

// Makes `roots` the only scan roots, each checked as the window checks a
// chosen folder. The change is saved: see run_scan_command.
std::expected<void, std::string> use_only_roots(Context& context, const std::vector<std::string>& roots) {
  const auto settings = call(context.application, "get_settings");
  if (!settings) return std::unexpected(settings.error());
  // Every current root is removed before any given one is added, so afterwards only the given
  // roots remain. A relative root is joined to the working folder, and an error names the root as
  // it was typed.
  for (const Json& root : (*settings)["scanRoots"]) {
    if (auto removed = call(context.application, "remove_scan_root", Json{{"path", root}}); !removed) {
      return std::unexpected(removed.error());
    }
  }
  for (const std::string& root : roots) {
    const std::string path = domain::is_absolute_path(root) ? root : domain::join_path(context.working_folder, root);
    if (auto added = call(context.application, "add_scan_root", Json{{"path", path}}); !added) {
      return std::unexpected(root + ": " + added.error());
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> keep_list(Context& context) {
  const auto settings = call(context.application, "get_settings");
  // When the settings cannot be read nothing is left out, and non-string entries of neverSuggest
  // are skipped.
  if (!settings) return {};
  const Json kept = settings->value("preferences", Json::object()).value("neverSuggest", Json::array());
  std::vector<std::string> paths;
  for (const Json& path : kept) {
    if (path.is_string()) paths.push_back(path.get<std::string>());
  }
  return paths;
}

std::string kept_note(std::size_t count) {
  if (count == 0) return {};
  return "Left out " + count_of(count, "item", "items") + " you asked never to suggest (see Settings in the window).\n";
}

app::CommandResult scan_with_progress(Context& context) {
  // The progress callback keeps its own copy of this pointer, so the line lives as long as the
  // events hold the callback.
  std::shared_ptr<ProgressLine> line;
  if (context.terminal.stderr_is_terminal) {
    line = std::make_shared<ProgressLine>(context.terminal.width);
    context.events.on_progress([line, &err = context.err](const Json& progress) {
      if (auto text = line->update(progress, ProgressLine::Clock::now())) err << *text << std::flush;
    });
  }
  auto results = scan_and_wait(context.application, context.events);
  // Erases the last progress drawing so the output that follows starts on a clean line.
  if (line) context.err << line->clear() << std::flush;
  // A finished scan whose status is failed is turned into an error and reported like a failed
  // call.
  if (results && results->value("status", std::string()) == "failed") {
    return std::unexpected("The scan failed.");
  }
  return results;
}

int run_scan_command(const ScanArgs& args, Context& context) {
  if (!args.roots.empty()) {
    // A refused root ends the command with the usage status before any scan starts.
    if (auto used = use_only_roots(context, args.roots); !used) {
      report_error(context, "scan", used.error());
      return kExitUsage;
    }
  }
  auto results = scan_with_progress(context);
  if (!results) {
    report_error(context, "scan", results.error());
    return kExitFailed;
  }
  std::vector<Json> items = filter_items((*results)["items"], args.filter, context.now_ms);
  // Scripts reading JSON get everything; lists for people and for xargs
  // leave out what the user asked never to have suggested.
  const std::size_t kept = args.json ? 0 : leave_out_kept(items, keep_list(context));
  // Reversing and the limit come after sorting: with the size sort, reverse and a limit of 3 give
  // the three smallest items.
  sort_items(items, args.sort);
  shape_items(items, args.shape.reverse, args.shape.limit);
  if (args.paths || args.null_separated) {
    for (const Json& item : items) {
      const std::string path = item.value("path", std::string());
      // Null-separated output writes each path raw. Newline output is made terminal-safe only when
      // standard output is a terminal, so pipes get the exact bytes.
      if (args.null_separated) {
        context.out << path << '\0';
      } else {
        context.out << (context.terminal.stdout_is_terminal ? terminal_safe(path) : path) << '\n';
      }
    }
    context.err << scan_notes(*results) << kept_note(kept);
    return kExitOk;
  }
  // JSON keeps the whole answer, with its items replaced by the filtered, sorted and cut list.
  if (args.json) {
    (*results)["items"] = Json(items);
    return print_json(context, *results);
  }
  const bool colours = context.terminal.colours();
  if (items.empty()) {
    context.out << "No items found.\n";
  } else {
    context.out << item_table(items, context.home, context.now_ms, table_style(context, args.look)) << '\n'
                << safety_totals(items, colours);
  }
  context.err << scan_notes(*results) << kept_note(kept);
  return kExitOk;
}

}  // namespace quillbay::cli
