// The rules for build outputs and tool caches: one row per kind, so that a
// new toolchain is one more row (and one more fixture in the tests). The
// row also holds what the front ends show: the page's card (get_kinds,
// which the page's copy ui/src/generated/kinds.json is checked against),
// and the kind and group names the command line's help and completions
// list.
//
// A build output is a folder inside a project folder. It is recognised by
// the project folder's listing: a marker there (any of `markers`, or all of
// them where `needs_every_marker`) and the folder's name in `folder_names`.
// Where `inside_marker` is set the folder must also hold that regular file,
// and where `evidence` is set at least one of its entries: what the tool
// itself writes there, so that a folder of a common name (build, out, bin,
// obj, target, .gradle) that a person made is not taken for the tool's.
// A rule with `any_folder` (cmake, python-venv) has no project marker:
// every folder whose own listing holds `inside_marker` (and which holds
// the evidence) is one, and `folder_names` are only the names the project
// walk looks into although it would not list them ("build", ".venv").
//
// Where `inner` is set, the items are not the named folder but the real
// folders below it that `inner` names ("build/*" under "out": a CMake
// preset's tree), each holding the inside marker and evidence.
//
// A tool cache is a folder at one of the fixed `places` under the home
// folder or a folder named by an environment variable the tool honours,
// offered only when it holds one of its place's `evidence` entries. A place
// whose last components are "*" stands for every real folder there (each
// installed toolchain version). A build-output rule may have places too:
// its kind is then also found there, as a tool cache.
//
// "CACHEDIR.TAG", as a marker or evidence, is a regular file that begins
// with the signature of the Cache Directory Tagging convention.
//
// Markers and evidence files are regular files, never links, at the scan
// and at the re-check alike. Entries are written as paths relative to the
// folder: a final "/" stands for a folder, and a "*" in a component for any
// text ("transforms-*/", "lib/*/site-packages/").
//
// The kinds the first release knew are rows too, found by their own
// scanners: node_modules (a project kind: the project walk finds it beside
// its marker), DerivedData (a place kind: every folder in Xcode's
// DerivedData) and archives (never moved). No group turns them off.
//
// Validation before a reclaim re-checks what recognised the item: for a
// project kind (build outputs, node_modules) the folder name (not for
// `any_folder` rules), the project markers beside it, the inside marker
// and evidence, and that it is inside a scan folder; for a place kind (tool
// caches, DerivedData) that its canonical path is one of the places
// computed afresh and still holds its evidence. Every item also obeys
// scanners/source_tree.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records.h"
#include "domain/tool_environment.h"

namespace quillbay::scanners::kinds {

// Where a cache place starts; each honours the variable the tool reads.
enum class Base {
  Home,
  XdgCache,          // $XDG_CACHE_HOME, else ~/.cache
  XdgData,           // $XDG_DATA_HOME, else ~/.local/share
  CargoHome,         // $CARGO_HOME, else ~/.cargo
  GoModCache,        // $GOMODCACHE, else the first entry of $GOPATH, else ~/go, joined with pkg/mod
  GoCache,           // $GOCACHE, else $XDG_CACHE_HOME/go-build, else ~/.cache/go-build
  GradleHome,        // $GRADLE_USER_HOME, else ~/.gradle
  NpmCache,          // $npm_config_cache, else ~/.npm
  PnpmHome,          // $PNPM_HOME, else $XDG_DATA_HOME/pnpm, else ~/.local/share/pnpm
  RustupHome,        // $RUSTUP_HOME, else ~/.rustup
  PyenvRoot,         // $PYENV_ROOT, else ~/.pyenv
  NvmDir,            // $NVM_DIR, else ~/.nvm
  SdkmanDir,         // $SDKMAN_DIR, else ~/.sdkman
  HfHome,            // $HF_HOME, else $XDG_CACHE_HOME/huggingface
  TorchHome,         // $TORCH_HOME, else $XDG_CACHE_HOME/torch
  CcacheDir,         // $CCACHE_DIR, else $XDG_CACHE_HOME/ccache
  SccacheDir,        // $SCCACHE_DIR, else $XDG_CACHE_HOME/sccache
  WorkonHome,        // $WORKON_HOME, else $XDG_DATA_HOME/virtualenvs (pipenv's environments)
  CorepackHome,      // $COREPACK_HOME, else $XDG_CACHE_HOME/node/corepack
  XcodeDerivedData,  // ~/Library/Developer/Xcode/DerivedData (domain/places.h)
};

struct CachePlace {
  Base base;
  // Joined to the base; empty for the base itself. Trailing "*" components
  // stand for every real folder at that depth.
  std::string_view relative;
  // What the tool keeps there, any one of which must be present; empty
  // only for a place inside the tool's own folder in the home folder.
  std::span<const std::string_view> evidence = {};
};

// The toolchain managers whose installed versions are items; the version
// in use is never offered (scanners/toolchains.h).
enum class Versions { None, Rustup, Pyenv, Nvm, Sdkman };

struct KindRule {
  std::string_view kind;  // the item's `kind`, where items carry it; the command line's name
  domain::ScanCategory category;
  std::string_view group;  // the "What to look for" group that turns it off; empty for none
  // Names in the project folder. "*.x" stands for any name ending in ".x";
  // a name ending in "/" is a folder, any other a regular file.
  std::span<const std::string_view> markers;
  bool needs_every_marker = false;
  std::span<const std::string_view> folder_names;
  std::string_view inside_marker;
  std::span<const std::string_view> evidence;
  std::string_view inner;
  bool any_folder = false;
  std::span<const CachePlace> places;
  Versions versions = Versions::None;
  // Measured by what moving it would free: its files are hard-linked elsewhere.
  bool measure_exclusive = false;
  // Where set, the kind's folders are small and many (one per source
  // folder): those of one project are gathered into one item whose parts
  // they are (scanners/gathered.h). The project is the nearest folder that
  // holds one of these files.
  std::span<const std::string_view> gathered_by;
  domain::SafetyLevel safety = domain::SafetyLevel::SafeToRegenerate;
  // The item's name, for tool caches; "{}" stands for the folder names a
  // place's "*" matched, joined by spaces ("Rust toolchain {}").
  std::string_view cache_name;
  std::string_view explanation;
  std::string_view regenerate_hint;
  // The page's card of the kind: a title, and a line under it.
  std::string_view title;
  std::string_view subtitle;
  // Where set, the hint of an item whose project has no lockfile (the
  // versions installed again may differ); `regenerate_hint` is then the
  // hint of one that has.
  std::string_view hint_without_lockfile;
  // The re-check's refusals of a folder no longer of the kind's shape (a
  // project kind) and of one no longer at one of its places (a place kind).
  std::string_view misshapen;
  std::string_view misplaced;
  // Where set, users move the kind's place elsewhere through a link, which
  // is followed: this is the re-check's refusal when the place is gone, and
  // a place that resolves to "/", the home folder or a folder holding it
  // offers nothing.
  std::string_view place_missing;
  // False for a kind whose items are shown but never moved.
  bool movable = true;
};

// A group of kinds that "What to look for" turns off together.
struct KindGroup {
  std::string_view id;  // a rule's `group`
  std::string_view label;
};

// Every rule: the first release's three kinds, then the build outputs in
// the order that breaks ties (a folder two rules would claim goes to the
// earlier one), then the tool caches.
std::span<const KindRule> all_rules();
// Every group, in the order Settings lists them; every rule's group, where
// it has one, is one of them.
std::span<const KindGroup> all_groups();
// The rule of `kind`; nothing for an unknown kind.
const KindRule* find_rule(std::string_view kind);

// Whether the items of `rule` carry its kind. Those of the kinds the first
// release knew (node_modules, DerivedData, archives) do not: their
// category names their row.
bool items_carry_kind(const KindRule& rule);

// The row of a category whose items carry no kind; nothing for others.
const KindRule* category_rule(domain::ScanCategory category);

// The row of `item`: its category's for a category whose items carry no
// kind, else its own kind's when that kind finds items of its category.
// Nothing otherwise (an item of a kind this build does not know, Docker's).
const KindRule* rule_of_item(const domain::ScanItem& item);

// The kinds one scan looks for: every kind but those of the groups the
// user turned off.
class Selection {
 public:
  static Selection all();
  static Selection without_groups(std::span<const std::string> disabled_groups);
  bool includes(const KindRule& rule) const;

 private:
  std::uint64_t enabled_ = 0;  // bit i: rule i of all_rules()
};

// The markers seen in one folder's listing, one bit per distinct marker.
struct MarkerSet {
  std::uint64_t bits = 0;
  bool empty() const { return bits == 0; }
};

// The type of a listed entry, as far as markers care.
enum class EntryType { Folder, RegularFile, Other };

// The type of the entry `name` of the open folder `dir_fd` that a listing
// gave as `d_type` (a DT_ value); lstat only for DT_UNKNOWN. Nothing when
// that fails.
std::optional<EntryType> listed_entry_type(int dir_fd, const char* name, unsigned char d_type);

// Adds `name` to `markers` if it is a marker of its type: a folder marker
// must be a folder, any other a regular file (a link or a pipe of the
// name is not a marker). Cheap: the project walk calls it for every entry
// it lists.
void note_marker(MarkerSet& markers, std::string_view name, EntryType type);

// Whether some rule could claim a folder of this name.
bool is_build_output_name(std::string_view name);

// The selected build-output rules that claim a subfolder `name` of a folder
// whose listing gave `markers`, in table order. The caller still checks the
// inside marker and evidence of rules that have them.
std::vector<const KindRule*> build_output_rules(const MarkerSet& markers, std::string_view name,
                                                const Selection& selection);

// Whether the folder `folder` (relative to the open folder `dir_fd`, or
// absolute) holds the rule's inside marker as a regular file; true for a
// rule without one.
bool holds_inside_marker(int dir_fd, std::string_view folder, const KindRule& rule);

// Whether the folder `folder` (as above) holds one of `evidence`; true for
// no evidence. Never follows a link.
bool holds_evidence(int dir_fd, std::string_view folder, std::span<const std::string_view> evidence);

// The folders `inner` names below the folder `folder` (relative to the open
// folder `dir_fd`), as paths relative to `dir_fd`, real folders only, in
// listing order; the folder itself for a rule without `inner`.
std::vector<std::string> inner_folders(int dir_fd, std::string_view folder, const KindRule& rule);

// The project folder of a build output of `rule` at `path`, when the path
// has the shape the rule looks for (its folder name, then `inner`); the
// parent folder for an `any_folder` rule.
std::optional<std::string> project_folder_of(const KindRule& rule, std::string_view path);

// The selected `any_folder` rules whose inside marker is in a folder's own
// listing (`markers`), in table order.
std::vector<const KindRule*> any_folder_rules(const MarkerSet& markers, const Selection& selection);

// Whether items of `rule` may be of `category`: its own, or a tool cache
// for a build-output rule with places.
bool finds_category(const KindRule& rule, domain::ScanCategory category);

// Whether the folder `parent` holds the rule's project markers as real
// files (or folders, for a marker ending in "/"), following no link. Lists
// the folder only for a "*.x" marker.
bool has_project_markers(const std::string& parent, const KindRule& rule);

// The places of a tool cache rule for this home folder and environment,
// in the rule's order. Paths from the environment are taken lexically
// normalised (no "." or "..", no repeated or trailing "/"), so that a
// trailing "/" never makes a link count as the folder it names.
struct Place {
  std::string path;
  std::span<const std::string_view> evidence;
  // 0: the place is `path`; n: every real folder n levels below it.
  int depth = 0;
};
std::vector<Place> cache_places(const KindRule& rule, std::string_view home,
                                const domain::ToolEnvironment& environment);

// The caches a place stands for: the place itself (whatever is there), or
// each real folder `depth` levels below it (never through a link below the
// place), with the names matched joined by spaces, ordered by path.
struct PlaceFolder {
  std::string path;
  std::string matched;
};
std::vector<PlaceFolder> place_folders(const Place& place);

// Whether `path` (canonical) is one of the folders the place stands for,
// judged by the shape of the path (the place itself canonicalised).
bool is_place_folder(const Place& place, std::string_view path);

// The item's name for a cache of `rule` whose place matched `matched`.
std::string cache_item_name(const KindRule& rule, std::string_view matched);

}  // namespace quillbay::scanners::kinds
