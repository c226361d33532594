/*
 * Keeps one scan's running counts and turns them into progress events; count_item updates the
 * counts and then announces, while announce alone reports them as they stand.
 */
#include "scanners/progress.h"

namespace quillbay::scanners {

ProgressContext::ProgressContext(std::uint64_t scan_id, domain::EventSink& events, const std::atomic<bool>& cancel)
    : scan_id_(scan_id), events_(events), cancel_(cancel) {}

void ProgressContext::announce(std::string_view phase, std::optional<std::string_view> current_path) {
  // Once cancel is raised no event goes out, though count_item still updates the counters before
  // calling here.
  if (cancel_.load(std::memory_order_relaxed)) return;
  domain::ScanProgress progress;
  progress.scan_id = scan_id_;
  progress.phase = std::string(phase);
  progress.items_discovered = items_discovered_;
  progress.bytes_discovered = bytes_discovered_;
  if (current_path) progress.current_path = std::string(*current_path);
  auto payload = domain::to_json(progress);
  if (payload) events_.emit(domain::kProgressEvent, *payload);
}

void ProgressContext::count_item(std::string_view phase, const domain::ScanItem& item) {
  // An item counts only if its id is new and no counted folder contains its path; a folder
  // containing counted items removes them from the map and takes their place.
  if (counted_ids_.insert(item.id).second && !counted_sizes_.holds_above(item.path)) {
    const std::vector<std::uint64_t> held = counted_sizes_.take_below(item.path);
    std::uint64_t held_bytes = 0;
    for (const std::uint64_t bytes : held) held_bytes += bytes;
    // A replacing folder keeps the item count: a 500-byte folder over counted items of 100 and 150
    // bytes adds no item and 250 bytes.
    if (held.empty()) ++items_discovered_;
    // A folder measured after the items inside it normally holds at least
    // their bytes; should it measure less, it adds nothing rather than
    // taking any back.
    if (item.size_bytes > held_bytes) bytes_discovered_ += item.size_bytes - held_bytes;
    counted_sizes_.insert(item.path, item.size_bytes);
  }
  announce(phase, item.path);
}

std::optional<std::string> lower_bound_note(std::uint64_t unreadable) {
  if (unreadable == 0) return std::nullopt;
  return std::to_string(unreadable) + (unreadable == 1 ? " entry" : " entries") +
         " could not be read, so the size shown is a lower bound.";
}

}  // namespace quillbay::scanners
