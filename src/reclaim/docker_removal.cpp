/*
 * Removes Docker objects one at a time through a ProcessRunner that runs the docker tool. Each
 * item is first listed afresh with docker_items_with_tool to confirm that it still exists and is
 * eligible. It is then removed with the command docker_removal_argv builds. docker_usage_total is
 * read once before the loop and again after each success, and the drop between readings becomes
 * that record's freed bytes. A failure at either step becomes the record's error and is counted in
 * the outcome.
 */
#include "reclaim/docker_removal.h"

#include <algorithm>

#include "domain/text.h"
#include "posix/clock.h"
#include "reclaim/intents.h"
#include "scanners/docker.h"
#include "scanners/docker_items.h"

namespace quillbay::reclaim {
namespace {

namespace docker = scanners::docker;

// The object's own id or name: the item's path without its "docker:kind/".
std::string removal_object(const domain::ScanItem& item) {
  // The kind's path built with an empty object is just its prefix. A path that does not start with
  // that prefix is passed on whole.
  const std::string prefix = docker::object_path(item.kind.value_or(""), "");
  return item.path.starts_with(prefix) ? item.path.substr(prefix.size()) : item.path;
}

// Why the object may not go now, or nothing when it may.
std::optional<std::string> recheck(const DockerRemovalRun& run, const domain::ScanItem& item) {
  const docker::DockerInventory now = docker::docker_items_with_tool(run.runner, run.tool, run.timeout);
  if (!now.running) {
    return "Could not check it with Docker: " + now.error.value_or("Docker is not running.");
  }
  // The object is looked up by the scan's item id in the fresh listing, not by name.
  const auto found = std::ranges::find(now.items, item.id, &domain::ScanItem::id);
  if (found == now.items.end()) return "It is no longer in Docker.";
  // The fresh listing's own reason is used, for example a container that was started after the
  // list was shown.
  if (!found->eligible) return found->in_use_reason.value_or("Docker no longer lets it be removed.");
  return std::nullopt;
}

// Docker's refusal in its own words, or nothing when the object went.
std::optional<std::string> remove(const DockerRemovalRun& run, const domain::ScanItem& item) {
  const auto result = run.runner.run(docker_removal_argv(run.tool, item), run.timeout);
  // A runner error means docker never ran, which is told apart from Docker refusing.
  if (!result) return "Could not run docker: " + result.error();
  if (result->exited && result->exit_status == 0) {
    // A prune that matched nothing succeeds too: it must name the record.
    const bool named = !item.kind || *item.kind != docker::kBuildCacheKind ||
                       result->standard_output.find(removal_object(item)) != std::string::npos;
    if (named) return std::nullopt;
    return std::string("Docker kept it.");
  }
  // Docker's stderr is decoded lossily and trimmed, so that a message of only whitespace counts as
  // empty.
  const std::string text = domain::to_text_lossy(result->standard_error);
  const std::string_view message = domain::trim_unicode_space(text);
  if (message.empty()) return std::string("Docker did not remove it and did not say why.");
  return std::string(message);
}

}  // namespace

std::optional<std::uint64_t> docker_usage_total(platform::ProcessRunner& runner, const std::string& tool,
                                                std::chrono::milliseconds timeout) {
  const auto answer = runner.run({tool, "system", "df", "--format", "{{json .}}"}, timeout);
  // A failed run, a signal or a non-zero exit all count as unreadable usage.
  if (!answer || !answer->exited || answer->exit_status != 0) return std::nullopt;
  const std::string output = domain::to_text_lossy(answer->standard_output);
  const auto rows = docker::read_df_rows(domain::trim_unicode_space(output));
  // No rows counts as unreadable, not as zero usage, so a false zero cannot inflate the next freed
  // amount.
  if (rows.empty()) return std::nullopt;
  std::uint64_t total = 0;
  for (const docker::DockerCategoryUsage& row : rows) total += row.size_bytes;
  return total;
}

std::vector<std::string> docker_removal_argv(const std::string& tool, const domain::ScanItem& item) {
  const std::string kind = item.kind.value_or("");
  const std::string object = removal_object(item);
  if (kind == docker::kImageKind) return {tool, "image", "rm", object};
  if (kind == docker::kContainerKind) return {tool, "container", "rm", object};
  if (kind == docker::kVolumeKind) return {tool, "volume", "rm", object};
  // Any kind other than the three named, including a missing kind, falls through to a prune
  // filtered to this one id.
  return {tool, "builder", "prune", "--force", "--filter", "id=" + object};
}

ReclaimOutcome remove_docker_objects(const DockerRemovalRun& run) {
  ReclaimOutcome outcome;
  // One removal is one operation: its records share its time.
  const std::uint64_t timestamp = posix::now_ms();
  // Docker's usage after one removal is the usage before the next.
  std::optional<std::uint64_t> usage = docker_usage_total(run.runner, run.tool, run.timeout);
  for (const domain::ScanItem& item : run.items) {
    domain::ReclaimRecord record = planned_record(item, timestamp);
    record.error = recheck(run, item);
    // Removal is attempted only when the re-check found no reason to stop.
    if (!record.error) record.error = remove(run, item);
    record.success = !record.error;
    if (record.success) {
      const auto before = usage;
      // This reading becomes the next item's "before", so each listing of usage is run once.
      usage = docker_usage_total(run.runner, run.tool, run.timeout);
      // When either reading is missing, or usage did not fall, the freed amount is 0. For example,
      // 3041000 before and 41000 after gives 3000000.
      record.freed_bytes = before && usage && *before > *usage ? *before - *usage : 0;
      outcome.reclaimed_bytes += *record.freed_bytes;
    } else {
      ++outcome.failed_count;
    }
    outcome.records.push_back(std::move(record));
  }
  return outcome;
}

}  // namespace quillbay::reclaim
