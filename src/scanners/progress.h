// What the scanners share with the scan run: the running counts of one scan
// and the "scan://progress" events that report them, the answer every
// scanner gives, and the note on a measurement that missed entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "domain/event_sink.h"
#include "domain/path_map.h"
#include "domain/records.h"

namespace quillbay::scanners {

// The `phase` texts of the progress events, one per phase of a scan.
inline constexpr std::string_view kJavaScriptPhase = "Scanning JavaScript projects";
inline constexpr std::string_view kDerivedDataPhase = "Scanning Xcode DerivedData";
inline constexpr std::string_view kArchivesPhase = "Scanning Xcode Archives";
inline constexpr std::string_view kToolCachesPhase = "Scanning tool caches";

// The counters of one scan (items and bytes found so far, shared by all its
// phases), the scan's id, its cancel flag and the sink its events go to.
// Created by the scan run and lent to each scanner in turn; used from the
// scan thread only.
//
// The counters only grow and count what the scan keeps: an item whose id
// was counted already (reached again through an overlapping root) or that
// lies inside a counted item adds nothing, and an item that holds counted
// items takes their place, adding only its bytes beyond theirs. Nothing is
// emitted once the cancel flag is raised, nor an event whose payload cannot
// be written (a path that is not valid UTF-8).
class ProgressContext {
 public:
  ProgressContext(std::uint64_t scan_id, domain::EventSink& events, const std::atomic<bool>& cancel);

  // Emits a progress event for `phase` with the counters as they stand.
  void announce(std::string_view phase, std::optional<std::string_view> current_path);
  // Counts `item` as above, then announces it under `phase` with its path.
  void count_item(std::string_view phase, const domain::ScanItem& item);

  std::uint64_t items_discovered() const { return items_discovered_; }
  std::uint64_t bytes_discovered() const { return bytes_discovered_; }

 private:
  std::uint64_t scan_id_;
  domain::EventSink& events_;
  const std::atomic<bool>& cancel_;
  std::uint64_t items_discovered_ = 0;
  std::uint64_t bytes_discovered_ = 0;
  std::unordered_set<std::string> counted_ids_;
  // The outermost counted items' paths with their sizes.
  domain::PathMap<std::uint64_t> counted_sizes_;
};

// A scanner's answer: its items in discovery order and the number of places
// it could not read, which the scan adds to its inaccessible count.
struct ScannerOutput {
  std::vector<domain::ScanItem> items;
  std::uint64_t unreadable = 0;
  // The files the project walk saw that pin a toolchain version
  // (scanners/toolchains.h), as absolute paths.
  std::vector<std::string> pin_files = {};
};

// The item's `accessError` for a measurement that could not read
// `unreadable` entries: nothing for 0, otherwise the note that the size is a
// lower bound ("1 entry could not be read, ...", "3 entries could not ...").
std::optional<std::string> lower_bound_note(std::uint64_t unreadable);

}  // namespace quillbay::scanners
