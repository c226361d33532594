#include "cli/commands.h"
#include "cli/format.h"
#include "cli/table.h"

namespace quillbay::cli {

int run_docker_command(const DockerArgs& args, Context& context) {
  const auto usage = call_or_report(context, "docker", "get_docker_usage");
  if (!usage) return kExitFailed;
  if (args.json) return print_json(context, *usage);
  if (!usage->value("installed", false)) {
    report_error(context, "docker", "Docker doesn't appear to be installed.");
    return kExitFailed;
  }
  if (!usage->value("running", false)) {
    const std::string error = usage->value("error", std::string());
    report_error(
        context, "docker",
        error.empty() ? "Docker is installed but not running — start the Docker service to see its storage." : error);
    return kExitFailed;
  }
  Table table({{"TYPE"},
               {"TOTAL", Align::Right},
               {"ACTIVE", Align::Right},
               {"SIZE", Align::Right},
               {"RECLAIMABLE", Align::Right}});
  std::uint64_t size = 0;
  std::uint64_t reclaimable = 0;
  for (const Json& row : (*usage)["categories"]) {
    size += row.value("sizeBytes", std::uint64_t{0});
    reclaimable += row.value("reclaimableBytes", std::uint64_t{0});
    table.add_row({{row.value("label", std::string())},
                   {std::to_string(row.value("totalCount", std::uint64_t{0}))},
                   {std::to_string(row.value("activeCount", std::uint64_t{0}))},
                   {format_bytes(row.value("sizeBytes", std::uint64_t{0}))},
                   {format_bytes(row.value("reclaimableBytes", std::uint64_t{0}))}});
  }
  table.add_row({{"All", Colour::Bold}, {""}, {""}, {format_bytes(size)}, {format_bytes(reclaimable)}});
  context.out << table.render(context.terminal.colours())
              << "Docker manages this space itself: reclaim it with Docker's own commands.\n";
  return kExitOk;
}

}  // namespace quillbay::cli
