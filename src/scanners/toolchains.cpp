/*
 * Gives the reason an installed toolchain version folder must not be offered, or nothing.
 * VersionsInUse reads each pin file (rust-toolchain, .python-version, .nvmrc) once at construction
 * into the versions it asks for. reason then asks default_reason for the manager's own choice,
 * read beside the version folder, and checks the pins of the same manager only if none applies.
 * Whether a wanted version stands for a folder is decided per manager: rustup by channel and host
 * suffix, pyenv by the newest installed version with that prefix, nvm after following its aliases.
 */
#include "scanners/toolchains.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "domain/paths.h"
#include "domain/text.h"
#include "posix/file_io.h"
#include "posix/listing.h"
#include "posix/open.h"
#include "posix/unique_fd.h"
#include "scanners/manifest_names.h"

namespace quillbay::scanners::toolchains {
namespace {

using kinds::Versions;

struct PinName {
  std::string_view name;
  Versions manager;
};
// Only these exact file names are read as pins; SDKMAN has none, so only its current link can keep
// a version.
constexpr std::array<PinName, 4> kPinNames = {{{"rust-toolchain", Versions::Rustup},
                                               {"rust-toolchain.toml", Versions::Rustup},
                                               {".python-version", Versions::Pyenv},
                                               {".nvmrc", Versions::Nvm}}};

// nvm's aliases lead to other aliases; a loop of them resolves to nothing.
constexpr int kMaxAliasHops = 8;

// Only these four ASCII characters separate words.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words of `text`, skipping "#" comments to the end of their line.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> found;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_space(text[i])) {
      ++i;
    } else if (text[i] == '#') {
      const auto end = text.find('\n', i);
      // i stops on the newline itself, which the next pass skips as a space.
      i = end == std::string_view::npos ? text.size() : end;
    } else {
      // A '#' also ends a word it touches: "3.11 3.10 # note\n3.9" gives 3.11, 3.10 and 3.9, and
      // "3.11#x" gives only 3.11.
      const std::size_t start = i;
      while (i < text.size() && !is_space(text[i]) && text[i] != '#') ++i;
      found.emplace_back(text.substr(start, i - start));
    }
  }
  return found;
}

// The parent folder is opened with O_PATH and the file is read relative to it; a path without a
// parent gives nothing.
std::optional<std::string> read_file(const std::string& path) {
  const auto parent = domain::parent_path(path);
  if (!parent) return std::nullopt;
  const posix::UniqueFd folder = posix::open_path(*parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!folder) return std::nullopt;
  return read_small_file(folder.get(), std::string(domain::last_component(path)).c_str());
}

// The versions a rustup toolchain file names: the `channel` of its
// [toolchain] section, or (the older form) its one line.
std::vector<std::string> rust_channels(std::string_view text, bool toml_only) {
  // A [toolchain] channel wins. Any other '[' means TOML without a channel, a .toml name never
  // falls back to the one-line form, and that form keeps only its first word.
  if (auto channel = toml_value(text, "toolchain", "channel")) return {std::move(*channel)};
  if (toml_only || text.find('[') != std::string_view::npos) return {};
  auto line = words(text);
  if (line.size() > 1) line.resize(1);
  return line;
}

// pyenv takes every word, since one file may name several versions; nvm takes only the first;
// managers without a pin file give nothing.
std::vector<std::string> specs_of(Versions manager, std::string_view name, std::string_view text) {
  switch (manager) {
    case Versions::Rustup:
      return rust_channels(text, name.ends_with(".toml"));
    case Versions::Pyenv:
      return words(text);
    case Versions::Nvm: {
      auto first = words(text);
      if (first.size() > 1) first.resize(1);
      return first;
    }
    case Versions::Sdkman:
    case Versions::None:
      break;
  }
  return {};
}

// The real folders in `folder`: the installed versions beside one.
std::vector<std::string> installed(const std::string& folder) {
  std::vector<std::string> names;
  // Only entries that listed_entry_type reports as folders are kept; a folder that cannot be
  // opened gives an empty list.
  const posix::UniqueFd listing = posix::open_path(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!listing) return names;
  const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
  posix::list_directory(listing.get(), {buffer.get(), posix::kListingBufferBytes},
                        [&](const char* name, unsigned char type) {
                          if (kinds::listed_entry_type(listing.get(), name, type) == kinds::EntryType::Folder) {
                            names.emplace_back(name);
                          }
                        });
  return names;
}

// Orders version names as their numbers do ("3.9.18" before "3.11.2").
bool older(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool a_digit = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool b_digit = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (a_digit && b_digit) {
      std::size_t a_end = i;
      std::size_t b_end = j;
      while (a_end < a.size() && std::isdigit(static_cast<unsigned char>(a[a_end])) != 0) ++a_end;
      while (b_end < b.size() && std::isdigit(static_cast<unsigned char>(b[b_end])) != 0) ++b_end;
      const std::string_view a_run = a.substr(i, a_end - i);
      const std::string_view b_run = b.substr(j, b_end - j);
      // Runs of digits compare as numbers. Leading zeros are dropped (an all-zero run becomes
      // empty), then the shorter run is smaller, then runs of equal length compare as text; so "9"
      // < "11", and "007" equals "7".
      const std::string_view a_number = a_run.substr(std::min(a_run.find_first_not_of('0'), a_run.size()));
      const std::string_view b_number = b_run.substr(std::min(b_run.find_first_not_of('0'), b_run.size()));
      if (a_number.size() != b_number.size()) return a_number.size() < b_number.size();
      if (a_number != b_number) return a_number < b_number;
      i = a_end;
      j = b_end;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // When one side runs out, the side with less left is older, so "3.11" sorts before "3.11.2";
  // "3.11" against "3.011" leaves nothing on either side and gives false.
  return a.size() - i < b.size() - j;
}

// The installed name the wanted version `wanted` stands for: the name itself, else the newest
// that continues it with "." (a prefix such as "3.11" or "v18").
std::optional<std::string> newest_with_prefix(const std::string& wanted, const std::vector<std::string>& names) {
  // For wanted "3.11" with 3.11.2, 3.11.10 and 3.110 installed, the result is 3.11.10: 3.110 lacks
  // the "3.11." prefix, and 10 is newer than 2.
  if (std::ranges::find(names, wanted) != names.end()) return wanted;
  std::optional<std::string> newest;
  for (const std::string& name : names) {
    if (name.starts_with(wanted + ".") && (!newest || older(*newest, name))) newest = name;
  }
  return newest;
}

bool rustup_names(const std::string& channel, std::string_view name) {
  if (name == channel) return true;
  // The channel and the host: "stable-x86_64-unknown-linux-gnu"; not a
  // dated channel of the same name ("nightly-2024-05-01-...").
  return name.size() > channel.size() + 1 && name.starts_with(channel + "-") &&
         std::isdigit(static_cast<unsigned char>(name[channel.size() + 1])) == 0;
}

// The text between the first two double quotes of `text`, and what follows.
std::optional<std::pair<std::string_view, std::string_view>> quoted(std::string_view text) {
  // For `"/src/app" = "nightly"` the first part is /src/app and the rest starts after its closing
  // quote; a lone quote gives nothing.
  const auto open = text.find('"');
  const auto close = open == std::string_view::npos ? open : text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(open + 1, close - open - 1), text.substr(close + 1)};
}

// rustup's directory overrides: the `"<folder>" = "<toolchain>"` lines of
// settings.toml's [overrides].
std::vector<std::pair<std::string, std::string>> rustup_overrides(std::string_view settings) {
  std::vector<std::pair<std::string, std::string>> overrides;
  bool in_overrides = false;
  while (!settings.empty()) {
    const auto end = settings.find('\n');
    const std::string_view line = settings.substr(0, end);
    settings = end == std::string_view::npos ? std::string_view{} : settings.substr(end + 1);
    // Any line starting with '[' ends the previous section, so only the lines after [overrides]
    // and before the next header are read.
    if (line.starts_with('[')) {
      in_overrides = line.starts_with("[overrides]");
      continue;
    }
    const auto folder = in_overrides ? quoted(line) : std::nullopt;
    // A line needs a quoted folder, then '=', then a quoted toolchain; anything else in the
    // section is skipped.
    if (!folder || folder->second.find('=') == std::string_view::npos) continue;
    if (const auto toolchain = quoted(folder->second.substr(folder->second.find('=') + 1))) {
      overrides.emplace_back(folder->first, toolchain->first);
    }
  }
  return overrides;
}

// nvm: an alias file of the manager's folder names another version or alias.
std::string nvm_resolved_alias(std::string wanted, const std::string& nvm_dir) {
  for (int hop = 0; hop < kMaxAliasHops; ++hop) {
    // Names that are empty, contain ".." or start with '/' stop the lookup, keeping each read
    // inside $NVM_DIR/alias. A name with no alias file is taken as it stands, and after
    // kMaxAliasHops reads the name reached is returned.
    if (wanted.empty() || wanted.find("..") != std::string::npos || wanted.starts_with('/')) break;
    const auto text = read_file(domain::join_path(domain::join_path(nvm_dir, "alias"), wanted));
    if (!text) break;
    auto next = words(*text);
    if (next.empty()) break;
    wanted = std::move(next.front());
  }
  return wanted;
}

// Whether `wanted` of `manager` stands for the installed version at `path`.
bool stands_for(Versions manager, std::string wanted, std::string_view path) {
  const std::string name(domain::last_component(path));
  const auto folder = domain::parent_path(path);
  if (!folder) return false;
  switch (manager) {
    case Versions::Rustup:
      return rustup_names(wanted, name);
    case Versions::Pyenv:
      // A pyenv name may be a prefix: "3.11" stands for the newest installed 3.11.x among the
      // folder's siblings, and "system" never stands for any.
      return wanted != "system" && newest_with_prefix(wanted, installed(*folder)) == name;
    case Versions::Nvm: {
      // $NVM_DIR/versions/node/<version>
      const auto nvm_dir = domain::parent_path(domain::parent_path(*folder).value_or("/"));
      wanted = nvm_resolved_alias(std::move(wanted), nvm_dir.value_or("/"));
      const auto names = installed(*folder);
      if (wanted == "node" || wanted == "stable") {
        // "node" and "stable" mean the newest installed version by older().
        const auto newest = std::ranges::max_element(names, older);
        return newest != names.end() && *newest == name;
      }
      // A leading 'v' is dropped and added back, so "18" and "v18" both look for v18 or the newest
      // v18.x. A name that does not then start with a digit, such as an unresolved alias, stands
      // for nothing.
      if (wanted.starts_with('v')) wanted.erase(0, 1);
      if (wanted.empty() || std::isdigit(static_cast<unsigned char>(wanted.front())) == 0) return false;
      return newest_with_prefix("v" + wanted, names) == name;
    }
    case Versions::Sdkman:
      return wanted == name;
    case Versions::None:
      break;
  }
  return false;
}

std::string text(std::string_view bytes) { return domain::to_text_lossy(bytes); }

}  // namespace

bool is_pin_file_name(std::string_view name) {
  return std::ranges::any_of(kPinNames, [name](const PinName& pin) { return pin.name == name; });
}

// A file with an unknown name, one that cannot be read, or one that names no version leaves no
// pin; the file's path is kept for the message.
VersionsInUse::VersionsInUse(std::span<const std::string> pin_files) {
  for (const std::string& file : pin_files) {
    const std::string_view name = domain::last_component(file);
    const auto pin = std::ranges::find(kPinNames, name, &PinName::name);
    if (pin == kPinNames.end()) continue;
    const auto content = read_file(file);
    if (!content) continue;
    auto wanted_versions = specs_of(pin->manager, name, *content);
    if (!wanted_versions.empty()) pins_.push_back({pin->manager, std::move(wanted_versions), file});
  }
}

std::optional<std::string> VersionsInUse::reason(const kinds::KindRule& rule, std::string_view path) const {
  // The manager's own choice is tried first, so its message wins over a pin that names the same
  // version.
  if (const auto chosen = default_reason(rule, path)) return "Not offered: this is " + *chosen + ".";
  for (const Pin& pin : pins_) {
    // Only pins of the rule's manager are checked, and the first matching pin's file is the one
    // named.
    if (pin.manager != rule.versions) continue;
    for (const std::string& wanted : pin.wanted_versions) {
      if (stands_for(pin.manager, wanted, path)) return "Not offered: " + text(pin.file) + " pins this version.";
    }
  }
  return std::nullopt;
}

std::optional<std::string> default_reason(const kinds::KindRule& rule, std::string_view path) {
  // The version folder's grandparent is the manager's root: for $PYENV_ROOT/versions/3.11.2 it is
  // $PYENV_ROOT.
  const auto folder = domain::parent_path(path);
  const auto root = folder ? domain::parent_path(*folder) : std::nullopt;
  if (!root) return std::nullopt;
  switch (rule.versions) {
    case Versions::Rustup: {
      // $RUSTUP_HOME/toolchains/<toolchain>
      const auto settings = read_file(domain::join_path(*root, "settings.toml"));
      // Without settings.toml, neither the default nor the overrides are checked.
      if (!settings) return std::nullopt;
      if (const auto chosen = toml_value(*settings, "", "default_toolchain");
          chosen && stands_for(rule.versions, *chosen, path)) {
        return std::string("rustup's default toolchain");
      }
      for (const auto& [overridden, toolchain] : rustup_overrides(*settings)) {
        if (stands_for(rule.versions, toolchain, path)) return "rustup's toolchain for " + text(overridden);
      }
      return std::nullopt;
    }
    case Versions::Pyenv: {
      // $PYENV_ROOT/versions/<version>
      const auto global = read_file(domain::join_path(*root, "version"));
      if (!global) return std::nullopt;
      // The global file may list several versions; any one of them standing for the folder is
      // enough.
      for (const std::string& wanted : words(*global)) {
        if (stands_for(rule.versions, wanted, path)) return std::string("pyenv's global version");
      }
      return std::nullopt;
    }
    case Versions::Nvm: {
      // $NVM_DIR/versions/node/<version>, its default in $NVM_DIR/alias/default.
      if (stands_for(rule.versions, "default", path)) return std::string("nvm's default version");
      return std::nullopt;
    }
    case Versions::Sdkman: {
      // $SDKMAN_DIR/candidates/<candidate>/<version>, beside the link "current".
      const auto current = posix::read_link(domain::join_path(*folder, "current"));
      if (!current) return std::nullopt;
      if (domain::last_component(*current) == domain::last_component(path)) {
        return "SDKMAN's current version of " + text(domain::last_component(*folder));
      }
      return std::nullopt;
    }
    case Versions::None:
      break;
  }
  return std::nullopt;
}

}  // namespace quillbay::scanners::toolchains
