// The data file: everything Quillbay remembers between runs.
//
// `load` never fails: a missing file gives the defaults, and a file that
// cannot be used is first copied aside as "<name>.json.bak.<ms>" so the
// user's bytes are never lost. `save` replaces the file atomically through
// "<name>.json.tmp". Callers hold the data lock around both.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "domain/records.h"

namespace quillbay::store {

inline constexpr std::size_t kMaxHistory = 500;
inline constexpr const char* kDataFileName = "quillbay.json";

struct AppData {
  std::uint32_t version = 1;
  std::vector<std::string> scan_roots;
  std::optional<std::uint64_t> last_scan_ms;
  std::vector<domain::ReclaimRecord> reclaim_history;  // oldest first
  domain::Preferences preferences;

  bool operator==(const AppData&) const = default;
};

AppData load(const std::string& data_file);

// Trims the history to the newest kMaxHistory records (in `data` too,
// whatever the outcome), then writes the file. The error is the user's
// message, for example "could not write data file: Permission denied".
[[nodiscard]] std::expected<void, std::string> save(const std::string& data_file, AppData& data);

// The pretty JSON text that `save` writes.
[[nodiscard]] std::expected<std::string, std::string> to_file_text(const AppData& data);

// Reads the file's text; an error means the file is unusable.
[[nodiscard]] std::expected<AppData, std::string> parse_app_data(std::string_view text);

// Side-file names beside the data file, formed by replacing its extension.
std::string temporary_file_name(const std::string& data_file);
std::string backup_file_name(const std::string& data_file, std::uint64_t now_ms);
std::string second_backup_file_name(const std::string& data_file, std::uint64_t now_ms, long process_id);

}  // namespace quillbay::store
