// The Xcode scanners: the per-project folders of DerivedData and the app
// archives, both in fixed folders under the home directory.
//
// Only the folders' own children are looked at (and, for archives, one level
// of group folders); symbolic links are never followed or listed, and
// entries whose names begin with "." are skipped at the top level. A missing
// or unlistable DerivedData or Archives folder gives no items and counts
// nothing; one that is (through a link) "/", the home folder or a folder
// holding it gives no items and counts 1 unreadable. An entry whose path is not valid UTF-8 could never be written
// out: it is skipped before it is measured and counts 1 unreadable.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "domain/records.h"
#include "scanners/progress.h"

namespace quillbay::scanners::xcode {

// One safe-to-regenerate item per subfolder of DerivedData, in listing
// order, each announced with a progress event. A folder named
// "<name>-<hash>" is shown as <name> when the hash has at least 8 bytes and
// <name> is not empty. `unreadable` counts entries whose type could not be
// read and the unreadable entries inside the measured folders. A raised
// `cancel` keeps the items measured before it.
ScannerOutput scan_derived_data(const std::string& home, const std::atomic<bool>& cancel, ProgressContext& progress);

// An archive item and the number of entries its measurement could not read.
struct MeasuredArchive {
  domain::ScanItem item;
  std::uint64_t unreadable = 0;
};

// Measures the archive folder at `path` and builds its item, named `name`
// without a ".xcarchive" ending. Archive items are high risk and can never
// be reclaimed. Nothing when the measurement was cancelled.
std::optional<MeasuredArchive> archive_item(const std::string& path, std::string_view name,
                                            const std::atomic<bool>& cancel);

// Called with each archive item before it is appended to the result.
using ArchiveCallback = std::function<void(const domain::ScanItem&)>;

// The archives in discovery order: each "*.xcarchive" folder directly in
// Archives, and in every other (group) folder there, each "*.xcarchive"
// folder it holds, hidden ones included. A group folder holding none is an
// archive itself. `unreadable` counts group folders that could not be
// listed, entries whose type could not be read and unreadable entries inside
// the archives. A raised `cancel` keeps the archives measured before it.
ScannerOutput scan_archives(const std::string& home, const std::atomic<bool>& cancel,
                            const ArchiveCallback& on_archive);

}  // namespace quillbay::scanners::xcode
