// The command line's commands. Each runs the core's commands through the
// application's command table and only decides what to show; none holds
// logic of the core.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "cli/arguments.h"
#include "cli/session.h"

namespace quillbay::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command ran, but not everything succeeded
inline constexpr int kExitUsage = 2;

// What the program learnt about where it writes.
struct Terminal {
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  bool stderr_is_terminal = false;
  bool no_color = false;   // NO_COLOR is set to a non-empty text
  std::size_t width = 80;  // columns of standard error's terminal
  // Columns of standard output's terminal ($COLUMNS first); 0 when it is not one.
  std::size_t out_width = 0;
  bool colours() const { return stdout_is_terminal && !no_color; }
};

struct Context {
  app::Application& application;
  ScanEvents& events;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  Terminal terminal;
  std::string home;
  std::string working_folder;
  // The clock for "older than" and "last used".
  std::uint64_t now_ms = 0;
  // Called just before items start moving: from then on an interrupt must
  // not end the program before the moves are in the history.
  std::function<void()> hold_interrupts;
};

// With folders in `args.roots`, they replace the scan roots and the change is
// saved. REQUIRES then: the application runs on a scratch copy of the data
// file, so the user's own roots stay as they were.
int run_scan_command(const ScanArgs& args, Context& context);
int run_clean_command(const CleanArgs& args, Context& context);
int run_empty_command(const EmptyArgs& args, Context& context);
int run_history_command(const HistoryArgs& args, Context& context);
int run_roots_command(const RootsArgs& args, Context& context);
int run_docker_command(const DockerArgs& args, Context& context);
int run_undo_command(const UndoArgs& args, Context& context);
// REQUIRES: standard input and output are a terminal (refused otherwise).
int run_pick_command(const PickArgs& args, Context& context);

// How `clean` and `pick` move the items chosen; `command` names the
// command in messages.
struct MoveRequest {
  std::string_view command;
  bool dry_run = false;
  bool yes = false;  // no confirmation asked
  TableLook look;
  bool delete_for_good = false;  // on through the Trash to deletion, at once
};

// Shows the items that would move with their total, asks for confirmation
// (unless `yes`; refused off a terminal), then moves them to the Trash as
// one reclaim, printing each outcome and the total. The exit status:
// `settled` when every item moved (or none was chosen), kExitFailed when
// some did not or the user said no, kExitUsage when confirmation was
// needed off a terminal.
int review_and_move(const std::vector<Json>& chosen, const MoveRequest& request, int settled, Context& context);

// How tables are drawn on standard output.
struct TableStyle {
  bool colours = false;
  std::size_t width = 0;  // 0: any width
  bool absolute = false;  // dates where ages are shown
};
TableStyle table_style(const Context& context, const TableLook& look);

// `clean` for Docker's items: they are deleted for good, not moved.
int run_docker_clean(const CleanArgs& args, Context& context);

// The last step before a change to the disk: after a dry run it says that
// nothing was `done` ("moved", "deleted"); otherwise, unless `yes`, it asks
// `question` on the terminal (off a terminal the change needs --yes). Once
// the change may go ahead, interrupts are held until it ends.
struct GoAhead {
  std::string_view command;  // names the command in messages
  std::string_view done;
  std::string question;
  bool dry_run = false;
  bool yes = false;
};
// Nothing when the change goes ahead, else the exit status to end with:
// `after_dry_run` after a dry run, kExitUsage off a terminal without
// `yes`, kExitFailed when the answer is no.
[[nodiscard]] std::optional<int> stop_before_change(Context& context, const GoAhead& step, int after_dry_run);

// The items `clean` acts on: the named ones (or all but those on the keep
// list) that pass the filter and that the window would let the user select. Named items that cannot
// be taken are reported ("<path> <refusal>: <why>") and counted in
// `skipped`.
[[nodiscard]] std::expected<std::vector<Json>, std::string> choose_items(const CleanArgs& args, Context& context,
                                                                         const Json& all, std::string_view refusal,
                                                                         std::uint64_t& skipped);

// The paths the user asked never to have suggested (the window's keep list);
// none when the settings cannot be read.
std::vector<std::string> keep_list(Context& context);

// The line telling that `count` items on the keep list were left out ("" for none).
std::string kept_note(std::size_t count);

// Writes "quillbay-cli <command>: <message>" to standard error.
void report_error(Context& context, std::string_view command, std::string_view message);

// The answer of the core's command `name`, or nothing after reporting its
// failure as an error of `command`.
std::optional<Json> call_or_report(Context& context, std::string_view command, std::string_view name,
                                   const Json& args = nullptr);

// Writes `answer` to standard output as indented JSON; kExitOk.
int print_json(Context& context, const Json& answer);

// Scans the configured roots, drawing the progress line on standard error
// when that is a terminal. The answer of get_scan_results, or the message
// of a scan that could not start or failed.
[[nodiscard]] app::CommandResult scan_with_progress(Context& context);

}  // namespace quillbay::cli
