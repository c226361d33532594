// The data file: everything Quillbay remembers between runs.
//
// `load` never fails: a missing file gives the defaults, and a file that
// cannot be used is first copied aside as "<name>.json.bak.<ms>" so the
// user's bytes are never lost. Saves replace the file atomically through a
// temporary file of their own ("<name>.json.tmp.<pid>.<random>"), under an
// advisory lock on "<name>.json.lock" that every Quillbay process on the same
// folder takes, so several processes may share one data folder. Callers
// also hold the data lock of their process around each call.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/records.h"

namespace quillbay::store {

inline constexpr std::size_t kMaxHistory = 500;
inline constexpr const char* kDataFileName = "quillbay.json";
// A larger data file is treated as unreadable rather than read into memory.
inline constexpr std::size_t kMaxDataFileBytes = 64 * 1024 * 1024;

struct AppData {
  std::uint32_t version = 1;
  std::vector<std::string> scan_roots;
  std::optional<std::uint64_t> last_scan_ms;
  std::vector<domain::ReclaimRecord> reclaim_history;  // oldest first
  domain::Preferences preferences;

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

// Trims the history to the newest kMaxHistory records (in `data` too,
// whatever the outcome), then writes the file. The error is the user's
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
