/*
 * Decides whether a command that changes things may go ahead. A dry run stops with the caller's
 * code. Off a terminal, `--yes` is required. On a terminal, the user is asked. Interrupts are held
 * only once the change is approved.
 */
#include <string>

#include "cli/commands.h"

namespace quillbay::cli {
namespace {

// Asks `question` on standard error and reads a yes from standard input.
bool confirmed(Context& context, const std::string& question) {
  context.err << question << " [y/N] " << std::flush;
  std::string answer;
  // End of input counts as a no. Only these four exact answers mean yes, so " y" or "YES" refuse.
  if (!std::getline(context.in, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

}  // namespace

// `std::nullopt` means go ahead; any number is the exit status to return at once.
std::optional<int> stop_before_change(Context& context, const GoAhead& step, int after_dry_run) {
  const std::string nothing_done = "nothing was " + std::string(step.done);
  if (step.dry_run) {
    context.out << "Dry run: " << nothing_done << ".\n";
    return after_dry_run;
  }
  if (!step.yes) {
    if (!context.terminal.stdin_is_terminal) {
      report_error(context, step.command, nothing_done + ": confirm with --yes when not on a terminal");
      return kExitUsage;
    }
    if (!confirmed(context, step.question)) {
      context.out << "Nothing was " << step.done << ".\n";
      return kExitFailed;
    }
  }
  // Held only after every refusal path, so an unapproved command can still be interrupted.
  if (context.hold_interrupts) context.hold_interrupts();
  return std::nullopt;
}

}  // namespace quillbay::cli
