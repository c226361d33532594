// Removing Docker objects for good, one at a time, each checked against
// Docker again just before it goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/records.h"
#include "platform/services.h"
#include "reclaim/outcome.h"

namespace quillbay::reclaim {

struct DockerRemovalRun {
  std::vector<domain::ScanItem> items;  // as the last Docker list showed them, in processing order
  platform::ProcessRunner& runner;
  std::string tool;  // the `docker` tool found for this run
  std::chrono::milliseconds timeout{60'000};
};

// Docker's total disk usage (the sum of `docker system df`'s sizes), or
// nothing when it cannot be read.
std::optional<std::uint64_t> docker_usage_total(platform::ProcessRunner& runner, const std::string& tool,
                                                std::chrono::milliseconds timeout);

// The docker command that removes the object of `item`, without any option
// that overrides Docker's own refusals. Build cache prunes take "--force"
// only to skip Docker's yes/no question, which cannot be answered here.
std::vector<std::string> docker_removal_argv(const std::string& tool, const domain::ScanItem& item);

// For each item: lists Docker's objects afresh and goes on only if the
// object is still there and still eligible (same id, unused, stopped);
// removes it through the docker tool; Docker's refusal becomes the
// record's error. Each record carries Docker's usage before minus after as
// `freed_bytes`; the outcome's reclaimed bytes add those up. The records
// share the time the run began. Nothing goes to the Trash.
ReclaimOutcome remove_docker_objects(const DockerRemovalRun& run);

}  // namespace quillbay::reclaim
