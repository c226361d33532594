// The settings commands: the scan roots and the colour theme. Every change
// is saved at once; when the save fails the previous value is put back in
// memory and the save's message is returned.
#pragma once

#include <expected>
#include <string>

#include "app/app_state.h"
#include "domain/records.h"

namespace quillbay::app {

using domain::Json;

// {"scanRoots", "lastScanMs", "preferences"}, copied under the data lock.
Json get_settings(AppState& state);
// The canonical folder `path` names when it may be a scan root, else the
// refusal add_scan_root gives. Changes nothing.
[[nodiscard]] std::expected<std::string, std::string> checked_scan_root(const std::string& path);
[[nodiscard]] std::expected<Json, std::string> add_scan_root(AppState& state, const std::string& path);
// Also drops from the latest results every "nodeModules" item that no
// remaining root contains.
[[nodiscard]] std::expected<Json, std::string> remove_scan_root(AppState& state, const std::string& path);
// Stores the members of `preferences` that are given, keeping the stored
// value of every member left out; a null age or list of groups takes its
// default. An unknown theme is stored as "system"; a theme that is not a
// text is refused.
[[nodiscard]] std::expected<void, std::string> set_preferences(AppState& state, const Json& preferences);

}  // namespace quillbay::app
