/*
 * Runs the roots subcommand. list reads the scan roots from get_settings, while add and remove
 * change them through the core. Both finish by listing the roots as they now stand, but only when
 * every folder succeeded. A relative folder is first joined to the working folder.
 */
#include "cli/commands.h"
#include "cli/format.h"
#include "domain/paths.h"

namespace quillbay::cli {
namespace {

std::string absolute_from(const std::string& path, const std::string& working_folder) {
  return domain::is_absolute_path(path) ? path : domain::join_path(working_folder, path);
}

int list_roots(const RootsArgs& args, Context& context) {
  const auto settings = call_or_report(context, "roots", "get_settings");
  if (!settings) return kExitFailed;
  const Json& roots = (*settings)["scanRoots"];
  if (args.json) {
    print_json(context, roots);
  } else if (roots.empty()) {
    context.err << "No scan roots yet: add one with \"quillbay-cli roots add FOLDER\".\n";
  } else {
    for (const Json& root : roots) context.out << terminal_safe(root.get<std::string>()) << '\n';
  }
  return kExitOk;
}

// Adds every folder, or none: each is checked first, and one refused
// folder leaves the scan roots as they were.
int add_roots(const RootsArgs& args, Context& context) {
  std::vector<std::string> checked;
  bool refused = false;
  for (const std::string& path : args.paths) {
    // An empty name is refused here without asking the core.
    if (path.empty()) {
      report_error(context, "roots add", "\"\": That folder could not be found.");
      refused = true;
      continue;
    }
    const auto answer =
        call(context.application, "check_scan_root", Json{{"path", absolute_from(path, context.working_folder)}});
    if (!answer) {
      report_error(context, "roots add", path + ": " + answer.error());
      refused = true;
    } else {
      // The path the core answers from its check is what gets added, not the name as typed.
      checked.push_back((*answer)["path"].get<std::string>());
    }
  }
  if (refused) {
    context.err << "No scan root was added.\n";
    return kExitFailed;
  }
  // Reached only when every folder passed its check.
  for (const std::string& path : checked) {
    if (!call_or_report(context, "roots add", "add_scan_root", Json{{"path", path}})) return kExitFailed;
  }
  return list_roots(args, context);
}

// Removes each folder that is a scan root; a folder that is not one is an
// error, told apart by the roots the core answers before and after.
int remove_roots(const RootsArgs& args, Context& context) {
  const auto before = call_or_report(context, "roots remove", "get_settings");
  if (!before) return kExitFailed;
  // The root count before each removal; a removal that leaves it unchanged found no such root. For
  // example, with three roots, removing a root gives 2, and then a folder that is not a root still
  // gives 2 and is reported. Naming the same root twice reports the second one.
  std::size_t count = (*before)["scanRoots"].size();
  int status = kExitOk;
  for (const std::string& path : args.paths) {
    if (path.empty()) {
      report_error(context, "roots remove", "\"\": This folder is not a scan root.");
      status = kExitFailed;
      continue;
    }
    const auto settings =
        call(context.application, "remove_scan_root", Json{{"path", absolute_from(path, context.working_folder)}});
    if (!settings) {
      report_error(context, "roots remove", path + ": " + settings.error());
      status = kExitFailed;
      // A failed call leaves count as it was for the next folder.
      continue;
    }
    const std::size_t now = (*settings)["scanRoots"].size();
    if (now == count) {
      report_error(context, "roots remove", path + ": This folder is not a scan root.");
      status = kExitFailed;
    }
    count = now;
  }
  // After an error the other folders are still removed, but no list is printed.
  return status == kExitOk ? list_roots(args, context) : status;
}

}  // namespace

int run_roots_command(const RootsArgs& args, Context& context) {
  switch (args.action) {
    case RootsArgs::Action::List:
      return list_roots(args, context);
    case RootsArgs::Action::Add:
      return add_roots(args, context);
    case RootsArgs::Action::Remove:
      return remove_roots(args, context);
  }
  return kExitFailed;
}

}  // namespace quillbay::cli
