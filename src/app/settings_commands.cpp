#include "app/settings_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "domain/paths.h"
#include "domain/text.h"
#include "posix/file_system.h"
#include "posix/stat.h"

namespace quillbay::app {
namespace {

constexpr char kFolderNotFound[] = "That folder could not be found.";

bool is_known_theme(const std::string& theme) { return theme == "system" || theme == "light" || theme == "dark"; }

// No file has a NUL in its path; the system would read such a path only up
// to the NUL, which names another folder.
bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Drops from the latest results every item found under the roots that no
// root holds any more. Paths are resolved outside the scan lock, which is
// taken only to copy the items and to drop the chosen ones.
void drop_items_outside_roots(AppState& state) {
  const auto roots =
      posix::canonical_or_given(state.with_data([](const StoredData& stored) { return stored.data.scan_roots; }));
  struct Found {
    std::string id;
    std::string path;
  };
  std::vector<Found> found;
  const std::uint64_t scan_id = state.with_scan([&found](const ScanState& scan) {
    for (const auto& [id, item] : scan.items) {
      if (domain::is_found_under_scan_roots(item.category)) found.push_back({id, item.path});
    }
    return scan.scan_id;
  });
  std::set<std::string> outside;
  for (const Found& item : found) {
    if (!domain::is_within_any(posix::canonicalize(item.path).value_or(item.path), roots)) outside.insert(item.id);
  }
  if (outside.empty()) return;
  state.with_scan([&](ScanState& scan) {
    // A newer scan read the roots after they were saved: nothing of it is outside.
    if (scan.scan_id != scan_id) return;
    scan.drop_items_if([&outside](const domain::ScanItem& item) { return outside.contains(item.id); });
  });
}

}  // namespace

Json get_settings(AppState& state) {
  return state.with_data([&state](const StoredData& stored) {
    const store::AppData& data = stored.data;
    Json json = Json::object();
    json["scanRoots"] = data.scan_roots;
    json["lastScanMs"] = data.last_scan_ms ? Json(*data.last_scan_ms) : Json(nullptr);
    json["preferences"] = domain::to_json(data.preferences);
    if (const auto& backup = state.load_notice().backup_file_name) {
      json["dataFileNotice"] = Json{{"backupFileName", *backup}};
    }
    if (domain::is_valid_utf8(state.home())) json["homeFolder"] = state.home();
    return json;
  });
}

std::expected<std::string, std::string> checked_scan_root(const std::string& path) {
  if (holds_nul(path)) return std::unexpected(kFolderNotFound);
  if (!domain::is_absolute_path(path)) {
    return std::unexpected("Please choose a folder using the folder picker.");
  }
  const auto canonical = posix::canonicalize(path);
  if (!canonical) return std::unexpected(kFolderNotFound);
  if (!posix::is_directory(*canonical)) {
    return std::unexpected("Scan roots must be folders.");
  }
  if (domain::paths_equal(*canonical, "/")) {
    return std::unexpected("Scanning the entire disk is not supported. Choose the folder where your projects live.");
  }
  return *canonical;
}

std::expected<Json, std::string> add_scan_root(AppState& state, const std::string& path) {
  const auto canonical = checked_scan_root(path);
  if (!canonical) return std::unexpected(canonical.error());
  auto saved = state.save_change([&canonical](store::AppData& data) {
    auto& roots = data.scan_roots;
    const bool present = std::any_of(roots.begin(), roots.end(),
                                     [&](const std::string& root) { return domain::paths_equal(root, *canonical); });
    if (!present) roots.push_back(*canonical);
  });
  if (!saved) return std::unexpected(saved.error());
  return get_settings(state);
}

std::expected<Json, std::string> remove_scan_root(AppState& state, const std::string& path) {
  if (holds_nul(path)) return std::unexpected(kFolderNotFound);
  const std::string target = posix::canonicalize(path).value_or(path);
  auto saved = state.save_change([&](store::AppData& data) {
    std::erase_if(data.scan_roots, [&](const std::string& root) {
      return domain::paths_equal(root, target) || domain::paths_equal(root, path);
    });
  });
  if (!saved) return std::unexpected(saved.error());
  drop_items_outside_roots(state);
  return get_settings(state);
}

std::expected<void, std::string> set_preferences(AppState& state, const Json& given) {
  if (!domain::read_preferences(given)) {
    return std::unexpected("The command \"set_preferences\" needs \"preferences\" with \"theme\" as a text.");
  }
  return state.save_change([&given](store::AppData& data) {
    // Merged into what is stored now (perhaps by another process), so a
    // member the caller left out keeps its value; null clears one.
    Json merged = domain::to_json(data.preferences);
    merged.update(given);
    auto preferences = domain::read_preferences(merged);
    if (!preferences) return;  // cannot happen: both halves were read before
    if (!is_known_theme(preferences->theme)) preferences->theme = "system";
    data.preferences = std::move(*preferences);
  });
}

}  // namespace quillbay::app
