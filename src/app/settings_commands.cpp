#include "app/settings_commands.h"

#include <sys/stat.h>

#include <algorithm>

#include "domain/file_system.h"
#include "domain/paths.h"
#include "reclaim/validate.h"

namespace quillbay::app {
namespace {

bool is_known_theme(const std::string& theme) { return theme == "system" || theme == "light" || theme == "dark"; }

}  // namespace

Json get_settings(AppState& state) {
  std::lock_guard lock(state.data_mutex);
  Json json = Json::object();
  json["scanRoots"] = state.data.scan_roots;
  json["lastScanMs"] = state.data.last_scan_ms ? Json(*state.data.last_scan_ms) : Json(nullptr);
  json["preferences"] = domain::to_json(state.data.preferences);
  return json;
}

std::expected<Json, std::string> add_scan_root(AppState& state, const std::string& path) {
  if (!domain::is_absolute_path(path)) {
    return std::unexpected("Please choose a folder using the folder picker.");
  }
  const auto canonical = domain::canonicalize(path);
  if (!canonical) return std::unexpected("That folder could not be found.");
  struct stat st {};
  if (::stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::unexpected("Scan roots must be folders.");
  }
  if (domain::paths_equal(*canonical, "/")) {
    return std::unexpected("Scanning the entire disk is not supported. Choose the folder where your projects live.");
  }
  {
    std::lock_guard lock(state.data_mutex);
    const std::vector<std::string> previous = state.data.scan_roots;
    auto& roots = state.data.scan_roots;
    const bool present = std::any_of(roots.begin(), roots.end(),
                                     [&](const std::string& root) { return domain::paths_equal(root, *canonical); });
    if (!present) roots.push_back(*canonical);
    if (auto saved = save_data(state); !saved) {
      roots = previous;
      return std::unexpected(saved.error());
    }
  }
  return get_settings(state);
}

std::expected<Json, std::string> remove_scan_root(AppState& state, const std::string& path) {
  const std::string target = domain::canonicalize(path).value_or(path);
  std::vector<std::string> remaining;
  {
    std::lock_guard lock(state.data_mutex);
    const std::vector<std::string> previous = state.data.scan_roots;
    std::erase_if(state.data.scan_roots, [&](const std::string& root) {
      return domain::paths_equal(root, target) || domain::paths_equal(root, path);
    });
    if (auto saved = save_data(state); !saved) {
      state.data.scan_roots = previous;
      return std::unexpected(saved.error());
    }
    remaining = state.data.scan_roots;
  }
  {
    std::lock_guard lock(state.scan_mutex);
    ScanState& scan = state.scan;
    const std::size_t removed = std::erase_if(scan.items, [&](const auto& entry) {
      const domain::ScanItem& item = entry.second;
      return item.category == domain::ScanCategory::NodeModules && !reclaim::is_under_any(item.path, remaining);
    });
    if (removed > 0 && scan.summary) {
      scan.summary = domain::recompute_summary_from_items(scan.items, *scan.summary);
    }
  }
  return get_settings(state);
}

std::expected<void, std::string> set_preferences(AppState& state, domain::Preferences preferences) {
  if (!is_known_theme(preferences.theme)) preferences.theme = "system";
  std::lock_guard lock(state.data_mutex);
  const std::string previous = state.data.preferences.theme;
  state.data.preferences.theme = preferences.theme;
  if (auto saved = save_data(state); !saved) {
    state.data.preferences.theme = previous;
    return std::unexpected(saved.error());
  }
  return {};
}

}  // namespace quillbay::app
