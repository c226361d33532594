#include "app/settings_commands.h"

#include <sys/stat.h>

#include <algorithm>

#include "domain/file_system.h"
#include "domain/paths.h"
#include "domain/text.h"

namespace quillbay::app {
namespace {

constexpr char kFolderNotFound[] = "That folder could not be found.";

bool is_known_theme(const std::string& theme) { return theme == "system" || theme == "light" || theme == "dark"; }

// No file has a NUL in its path; the system would read such a path only up
// to the NUL, which names another folder.
bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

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

std::expected<Json, std::string> add_scan_root(AppState& state, const std::string& path) {
  if (holds_nul(path)) return std::unexpected(kFolderNotFound);
  if (!domain::is_absolute_path(path)) {
    return std::unexpected("Please choose a folder using the folder picker.");
  }
  const auto canonical = domain::canonicalize(path);
  if (!canonical) return std::unexpected(kFolderNotFound);
  struct stat st {};
  if (::stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::unexpected("Scan roots must be folders.");
  }
  if (domain::paths_equal(*canonical, "/")) {
    return std::unexpected("Scanning the entire disk is not supported. Choose the folder where your projects live.");
  }
  auto saved = state.with_data([&canonical](StoredData& stored) {
    return stored.change_and_save([&canonical](store::AppData& data) {
      auto& roots = data.scan_roots;
      const bool present = std::any_of(roots.begin(), roots.end(),
                                       [&](const std::string& root) { return domain::paths_equal(root, *canonical); });
      if (!present) roots.push_back(*canonical);
    });
  });
  if (!saved) return std::unexpected(saved.error());
  return get_settings(state);
}

std::expected<Json, std::string> remove_scan_root(AppState& state, const std::string& path) {
  if (holds_nul(path)) return std::unexpected(kFolderNotFound);
  const std::string target = domain::canonicalize(path).value_or(path);
  auto remaining = state.with_data([&](StoredData& stored) -> std::expected<std::vector<std::string>, std::string> {
    auto saved = stored.change_and_save([&](store::AppData& data) {
      std::erase_if(data.scan_roots, [&](const std::string& root) {
        return domain::paths_equal(root, target) || domain::paths_equal(root, path);
      });
    });
    if (!saved) return std::unexpected(saved.error());
    return stored.data.scan_roots;
  });
  if (!remaining) return std::unexpected(remaining.error());
  state.with_scan([&remaining](ScanState& scan) {
    scan.drop_items_if([&remaining](const domain::ScanItem& item) {
      return domain::is_found_under_scan_roots(item.category) && !domain::is_under_any(item.path, *remaining);
    });
  });
  return get_settings(state);
}

std::expected<void, std::string> set_preferences(AppState& state, domain::Preferences preferences) {
  if (!is_known_theme(preferences.theme)) preferences.theme = "system";
  return state.with_data([&preferences](StoredData& stored) {
    return stored.change_and_save([&preferences](store::AppData& data) { data.preferences = preferences; });
  });
}

}  // namespace quillbay::app
