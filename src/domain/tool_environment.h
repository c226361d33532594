// The environment variables that move tools' caches away from their usual
// places. The platform reads them once at start-up and the core receives
// them as a value, like the home folder, so scans and re-checks before a
// reclaim agree on where each cache lives.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillbay::domain {

// The variables the cache rules honour.
inline constexpr std::array<std::string_view, 19> kToolEnvironmentNames = {
    "XDG_CACHE_HOME",   "XDG_DATA_HOME", "CARGO_HOME",  "GOPATH",      "GOMODCACHE",   "GOCACHE",    "GRADLE_USER_HOME",
    "npm_config_cache", "PNPM_HOME",     "RUSTUP_HOME", "PYENV_ROOT",  "NVM_DIR",      "SDKMAN_DIR", "HF_HOME",
    "TORCH_HOME",       "CCACHE_DIR",    "SCCACHE_DIR", "WORKON_HOME", "COREPACK_HOME"};

struct ToolEnvironment {
  // Variable name to value, for the variables that are set.
  std::map<std::string, std::string, std::less<>> variables;

  // The variable's value when it is set to an absolute path; tools ignore
  // an empty or relative value, and so does Quillbay.
  std::optional<std::string> absolute_path(std::string_view name) const {
    const auto found = variables.find(name);
    if (found == variables.end() || !found->second.starts_with('/')) return std::nullopt;
    return found->second;
  }

  bool operator==(const ToolEnvironment&) const = default;
};

}  // namespace quillbay::domain
