// Which installed toolchain versions are in use, so that the scan never
// offers them: the default of each manager (rustup's settings.toml and the
// folders it overrides, pyenv's `version` file, nvm's `alias/default`,
// SDKMAN's `current` link) and every version a project under the scan
// folders pins (rust-toolchain or rust-toolchain.toml, .python-version,
// .nvmrc). Versions are matched as the managers resolve them: rustup's
// channel without the host ("stable" for stable-x86_64-unknown-linux-gnu),
// a pyenv or nvm prefix ("3.11", "18") for the newest installed version
// that starts with it, nvm's aliases ("lts/*", "node") through its alias
// files.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanners/kinds.h"

namespace quillbay::scanners::toolchains {

// Whether a file of this name pins a toolchain version for its folder.
bool is_pin_file_name(std::string_view name);

// The versions the projects under the scan folders pin, read once a scan.
class VersionsInUse {
 public:
  // Reads the pin files at `pin_files` (absolute paths, as the project
  // walk found them); one that cannot be read pins nothing.
  explicit VersionsInUse(std::span<const std::string> pin_files);

  // Why the installed version at `path` (a folder a place of `rule` stands
  // for) must stay: its manager's default, or a project's pin; nothing
  // when it may be offered.
  std::optional<std::string> reason(const kinds::KindRule& rule, std::string_view path) const;

 private:
  struct Pin {
    kinds::Versions manager;
    std::vector<std::string> wanted_versions;  // as written: "stable", "3.11", "lts/*"
    std::string file;
  };
  std::vector<Pin> pins_;
};

// Only the manager's default (read beside the version's folder), named as
// "rustup's default toolchain": what the re-check before a move asks,
// since a default may change after the scan.
std::optional<std::string> default_reason(const kinds::KindRule& rule, std::string_view path);

}  // namespace quillbay::scanners::toolchains
