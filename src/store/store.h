// The data file: everything Quillbay remembers between runs.
//
// `load` never fails: a missing file gives the defaults, and a file that
// cannot be used is first copied aside as "<name>.json.bak.<ms>" so the
// user's bytes are never lost. Saves replace the file atomically through a
// temporary file of their own ("<name>.json.tmp.<pid>.<random>"), under an
// advisory lock on "<name>.json.lock" that every Quillbay process on the same
// folder takes, so several processes may share one data folder. A save
// waits for that lock at most kLockWait; callers run saves off the thread
// that serves the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records.h"

namespace quillbay::store {

// The history keeps this many records, and more only while the newest
// reclaim alone has more: one reclaim is never cut.
inline constexpr std::size_t kMaxHistory = 500;
inline constexpr const char* kDataFileName = "quillbay.json";
// A larger data file is treated as unreadable rather than read into memory.
inline constexpr std::size_t kMaxDataFileBytes = 64 * 1024 * 1024;
// How long a save waits for another process to release the data file's
// lock before it gives up with kLockBusyMessage.
inline constexpr std::chrono::milliseconds kLockWait{3000};
inline constexpr std::string_view kLockBusyMessage = "Another Quillbay is changing your settings; try again.";

struct AppData {
  std::uint32_t version = 1;
  std::vector<std::string> scan_roots;
  std::optional<std::uint64_t> last_scan_ms;
  std::vector<domain::ReclaimRecord> reclaim_history;  // oldest first
  domain::Preferences preferences;
  // Moves to the Trash begun but not yet recorded, oldest first (see
  // domain::ReclaimIntent). Written as "reclaimIntents", last and only when
  // there are some, a member the first release ignores; an intent that
  // cannot be read is left out rather than making the file unusable.
  std::vector<domain::ReclaimIntent> reclaim_intents;

  bool operator==(const AppData&) const = default;
};

// What a start-up should tell the user about the data file.
struct LoadNotice {
  std::optional<std::string> backup_file_name;  // name only, when load copied the file aside
};

// Reads the data file; anything but a regular file of at most
// kMaxDataFileBytes of usable text gives the defaults (a regular file is
// copied aside first). Also removes temporary files that saves of processes
// no longer running left behind.
AppData load(const std::string& data_file, LoadNotice* notice = nullptr);

// Trims the history (see kMaxHistory; in `data` too, whatever the
// outcome), then writes the file. Waits at most kLockWait for the lock. The error is the user's
// message, for example "could not write data file: Permission denied".
[[nodiscard]] std::expected<void, std::string> save(const std::string& data_file, AppData& data);

// One load-modify-save: under the advisory lock, reads the file again (so
// changes another process saved are kept; `data` is the starting point only
// when the file is missing or unusable), applies `change` and saves. On
// success `data` is the saved value; on failure it is the value read, without
// the change.
[[nodiscard]] std::expected<void, std::string> update(const std::string& data_file, AppData& data,
                                                      const std::function<void(AppData&)>& change);

// The data file in the application data folder `data_dir`.
std::string data_file_in(const std::string& data_dir);

// The pretty JSON text that `save` writes.
[[nodiscard]] std::expected<std::string, std::string> to_file_text(const AppData& data);

// Reads the file's text; an error means the file is unusable.
[[nodiscard]] std::expected<AppData, std::string> parse_app_data(std::string_view text);

// Side-file names beside the data file, formed by replacing its extension.
// A save's temporary file is temporary_file_name + "." + pid + "." + random.
std::string temporary_file_name(const std::string& data_file);
std::string lock_file_name(const std::string& data_file);
std::string backup_file_name(const std::string& data_file, std::uint64_t now_ms);
std::string second_backup_file_name(const std::string& data_file, std::uint64_t now_ms, long process_id);

}  // namespace quillbay::store
