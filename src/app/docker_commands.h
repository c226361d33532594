// Docker's objects as items, and removing the chosen ones for good.
#pragma once

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "domain/records.h"
#include "platform/services.h"
#include "reclaim/outcome.h"
#include "scanners/docker_items.h"

namespace quillbay::app {

// The items of the last Docker list, by id: what a removal may name.
class DockerList {
 public:
  void replace(const std::vector<domain::ScanItem>& items);
  void drop(const std::string& id);
  // The items of `ids` in that order, or nothing when one is not listed.
  std::optional<std::vector<domain::ScanItem>> find_all(const std::vector<std::string>& ids) const;

 private:
  mutable std::mutex mutex_;
  domain::ItemMap items_;  // guarded by mutex_
};

// Lists Docker's objects afresh and remembers them in `list`. Blocking;
// never fails.
scanners::docker::DockerInventory list_docker_items(platform::ProcessRunner& runner, DockerList& list);

// Checks the request, takes the reclaim hold and removes each item for good
// after checking it against Docker again; every outcome joins the history.
// Refuses the whole request when nothing is selected, too much is, a scan or
// another reclaim runs, an item is not in the last list, or Docker cannot
// be found. Blocking: call it from the worker pool.
[[nodiscard]] std::expected<reclaim::ReclaimOutcome, std::string> remove_docker_items(
    AppState& state, DockerList& list, platform::ProcessRunner& runner, const std::vector<std::string>& item_ids);

}  // namespace quillbay::app
