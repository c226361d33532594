/*
 * Helpers the commands share. Errors go to standard error with the program and command name in
 * front, and a core call that fails is reported and yields nothing. JSON prints with a two-space
 * indent, and a wide look passes width 0 in place of the terminal's output width.
 */
#include "cli/commands.h"
#include "cli/format.h"

namespace quillbay::cli {

TableStyle table_style(const Context& context, const TableLook& look) {
  return {context.terminal.colours(), look.wide ? 0 : context.terminal.out_width, look.absolute};
}

void report_error(Context& context, std::string_view command, std::string_view message) {
  context.err << "quillbay-cli " << command << ": " << terminal_safe(message) << '\n';
}

std::optional<Json> call_or_report(Context& context, std::string_view command, std::string_view name,
                                   const Json& args) {
  auto answer = call(context.application, name, args);
  if (!answer) {
    report_error(context, command, answer.error());
    return std::nullopt;
  }
  return std::move(*answer);
}

int print_json(Context& context, const Json& answer) {
  context.out << answer.dump(2) << '\n';
  return kExitOk;
}

}  // namespace quillbay::cli
