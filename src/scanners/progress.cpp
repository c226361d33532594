#include "scanners/progress.h"

namespace quillbay::scanners {

ProgressContext::ProgressContext(std::uint64_t scan_id, domain::EventSink& events)
    : scan_id_(scan_id), events_(events) {}

void ProgressContext::announce(std::string_view phase, std::optional<std::string_view> current_path) {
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
  ++items_discovered_;
  bytes_discovered_ += item.size_bytes;
  announce(phase, item.path);
}

void ProgressContext::uncount_item(const domain::ScanItem& item) {
  --items_discovered_;
  bytes_discovered_ -= item.size_bytes;
}

std::optional<std::string> lower_bound_note(std::uint64_t unreadable) {
  if (unreadable == 0) return std::nullopt;
  return std::to_string(unreadable) + (unreadable == 1 ? " entry" : " entries") +
         " could not be read, so the size shown is a lower bound.";
}

}  // namespace quillbay::scanners
