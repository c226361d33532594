#include "cli/commands.h"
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
    for (const Json& root : roots) context.out << root.get<std::string>() << '\n';
  }
  return kExitOk;
}

}  // namespace

int run_roots_command(const RootsArgs& args, Context& context) {
  if (args.action == RootsArgs::Action::List) return list_roots(args, context);
  const bool adding = args.action == RootsArgs::Action::Add;
  const std::string_view command = adding ? "add_scan_root" : "remove_scan_root";
  int status = kExitOk;
  for (const std::string& path : args.paths) {
    const std::string absolute = absolute_from(path, context.working_folder);
    const auto settings = call(context.application, command, Json{{"path", absolute}});
    if (!settings) {
      report_error(context, adding ? "roots add" : "roots remove", path + ": " + settings.error());
      status = kExitFailed;
    }
  }
  return status == kExitOk ? list_roots(args, context) : status;
}

}  // namespace quillbay::cli
