// The table of commands: each name with its arguments, where it runs and
// what it does. Arguments are checked against the table before a command
// runs, so a command never sees a missing or mistyped argument.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records.h"

namespace quillbay::app {

using CommandResult = std::expected<domain::Json, std::string>;

enum class ArgType { String, StringList, Object, List };

struct ArgSpec {
  const char* name;
  ArgType type;
};

enum class RunsOn {
  Caller,  // the thread that serves commands, one command at a time
  Worker,  // the worker pool, replying when done
  // A worker of its own that runs these commands one at a time in the order
  // of arrival, replying when done: the commands that save settings (which
  // may wait for another process's lock) and those that read them, so a
  // reading sees every change asked for before it.
  Settings,
};

struct Command {
  std::string_view name;
  std::vector<ArgSpec> args;
  RunsOn runs_on;
  std::function<CommandResult(const domain::Json& args)> run;
};

// The arguments as an object (null counts as none), or the refusal naming
// the first missing or mistyped argument.
[[nodiscard]] std::expected<domain::Json, std::string> check_arguments(const Command& command,
                                                                       const domain::Json& args);

}  // namespace quillbay::app
