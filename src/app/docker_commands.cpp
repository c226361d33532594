/*
 * Keeps the last Docker listing as an id-indexed set, refreshed by list_docker_items, and lets
 * remove_docker_items accept only ids from it. A removal checks the request size, resolves every
 * id, takes the reclaim hold and finds the Docker tool before anything is removed. Items removed
 * successfully then leave the list, and every record is appended to history.
 */
#include "app/docker_commands.h"

#include "app/reclaim_commands.h"
#include "reclaim/docker_removal.h"
#include "scanners/docker.h"

namespace quillbay::app {

void DockerList::replace(const std::vector<domain::ScanItem>& items) {
  // The new map is filled before the lock is taken, so readers wait only for the swap.
  domain::ItemMap fresh;
  for (const domain::ScanItem& item : items) fresh.emplace(item.id, item);
  std::lock_guard lock(mutex_);
  items_ = std::move(fresh);
}

void DockerList::drop(const std::string& id) {
  std::lock_guard lock(mutex_);
  items_.erase(id);
}

std::optional<std::vector<domain::ScanItem>> DockerList::find_all(const std::vector<std::string>& ids) const {
  std::lock_guard lock(mutex_);
  std::vector<domain::ScanItem> found;
  for (const std::string& id : ids) {
    const auto item = items_.find(id);
    if (item == items_.end()) return std::nullopt;
    // Repeated ids collapse to one item: with "a" and "b" listed, ["a","a","b"] gives two items,
    // while a single unlisted id makes the answer nullopt.
    if (std::ranges::find(found, id, &domain::ScanItem::id) == found.end()) found.push_back(item->second);
  }
  return found;
}

scanners::docker::DockerInventory list_docker_items(platform::ProcessRunner& runner, DockerList& list) {
  scanners::docker::DockerInventory inventory = scanners::docker::docker_items(runner);
  list.replace(inventory.items);
  return inventory;
}

std::expected<reclaim::ReclaimOutcome, std::string> remove_docker_items(AppState& state, DockerList& list,
                                                                        platform::ProcessRunner& runner,
                                                                        const std::vector<std::string>& item_ids) {
  if (item_ids.empty()) return std::unexpected("Nothing selected.");
  if (item_ids.size() > kMaxReclaimItems) return std::unexpected("Too many items in one operation.");
  auto items = list.find_all(item_ids);
  if (!items) {
    return std::unexpected("Some selected Docker items are no longer in the list. Refresh it and try again.");
  }
  auto hold = state.with_scan([&state](const ScanState& scan) { return acquire_reclaim_hold(scan, state); });
  if (!hold) return std::unexpected(hold.error());
  const auto tool = scanners::docker::find_docker_tool(runner, std::chrono::seconds(5));
  if (!tool) return std::unexpected("Docker is not installed.");
  reclaim::ReclaimOutcome outcome = reclaim::remove_docker_objects({std::move(*items), runner, *tool});
  for (const domain::ReclaimRecord& record : outcome.records) {
    // Items that failed stay listed, so they can be chosen again without a refresh.
    if (record.success) list.drop(record.item_id);
  }
  // A history that cannot be saved does not fail the removal; the error travels in the outcome
  // instead.
  if (auto saved = append_history(state, outcome.records); !saved) outcome.history_not_saved = saved.error();
  return outcome;
}

}  // namespace quillbay::app
