/*
 * Holds the compile-time table of kind rules (build outputs, tool caches, toolchain versions and
 * three category-named kinds) and answers every question the scanners ask of it. Rules are built
 * by constexpr helpers that each set a few fields on a KindRule, and a rule's position in kRules
 * is its identity: it is its bit in a Selection and its index into the per-rule vectors of the
 * marker index. A folder listing is first reduced to a 64-bit MarkerSet with note_marker.
 * build_output_rules and any_folder_rules then name candidate rules, and holds_inside_marker,
 * holds_evidence and has_project_markers confirm them on disk. Cache rules resolve their places
 * from environment variables through base_folder and cache_places, and place_folders expands the
 * "*" levels.
 */
#include "scanners/kinds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <vector>

#include "domain/paths.h"
#include "domain/places.h"
#include "posix/file_system.h"
#include "posix/listing.h"
#include "posix/open.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"
#include "scanners/cache_tag.h"

namespace quillbay::scanners::kinds {
namespace {

using domain::last_component;
using domain::SafetyLevel;
using domain::ScanCategory;
using Names = std::span<const std::string_view>;

// Project markers and folder names of the build-output rules.
constexpr std::string_view kCargoMarkers[] = {"Cargo.toml"};
// Any one of these four names marks a Gradle project, because the gradle rule does not set
// needs_every_marker.
constexpr std::string_view kGradleMarkers[] = {"build.gradle", "build.gradle.kts", "settings.gradle",
                                               "settings.gradle.kts"};
constexpr std::string_view kMavenMarkers[] = {"pom.xml"};
constexpr std::string_view kSwiftMarkers[] = {"Package.swift"};
constexpr std::string_view kZigMarkers[] = {"build.zig"};
constexpr std::string_view kStackMarkers[] = {"stack.yaml"};
// A leading "*" makes a suffix marker: parse_marker strips it, and matches accepts any regular
// file whose name ends in ".cabal" and is longer than it.
constexpr std::string_view kCabalMarkers[] = {"cabal.project", "*.cabal"};
constexpr std::string_view kMixMarkers[] = {"mix.exs"};
constexpr std::string_view kDartMarkers[] = {"pubspec.yaml"};
constexpr std::string_view kDotnetMarkers[] = {"*.csproj", "*.fsproj"};
constexpr std::string_view kJsMarkers[] = {"package.json"};
// These names are also python-bytecode's gathered_by list. There project_of looks each one up as a
// literal regular file name, with no pattern matching.
constexpr std::string_view kPythonMarkers[] = {"pyproject.toml", "setup.py", "tox.ini", "noxfile.py"};
constexpr std::string_view kGodotMarkers[] = {"project.godot"};
// A trailing "/" makes these folder markers. Because the unity rule needs every marker, both
// folders must be present before Library, Temp or Obj is claimed.
constexpr std::string_view kUnityMarkers[] = {"Assets/", "ProjectSettings/"};
constexpr std::string_view kTerraformMarkers[] = {"*.tf"};
// Used as the project markers of python-bytecode, so any listed regular file ending in ".py" lets
// a __pycache__ beside it be claimed.
constexpr std::string_view kPythonSources[] = {"*.py"};

constexpr std::string_view kTarget[] = {"target"};
// "build" also appears in the Dart, CMake and Meson folder lists, so one folder named build can
// match several rules.
constexpr std::string_view kGradleFolders[] = {"build", ".gradle"};
constexpr std::string_view kSwiftFolders[] = {".build"};
constexpr std::string_view kZigFolders[] = {".zig-cache", "zig-cache", "zig-out"};
constexpr std::string_view kStackFolders[] = {".stack-work"};
constexpr std::string_view kCabalFolders[] = {"dist-newstyle"};
constexpr std::string_view kMixFolders[] = {"_build", "deps"};
constexpr std::string_view kDartFolders[] = {".dart_tool", "build"};
constexpr std::string_view kDotnetFolders[] = {"bin", "obj"};
constexpr std::string_view kJsFolders[] = {".next", ".nuxt", ".turbo", ".parcel-cache", ".svelte-kit"};
constexpr std::string_view kPythonToolFolders[] = {".tox", ".nox", ".mypy_cache", ".pytest_cache", ".ruff_cache"};
constexpr std::string_view kGodotFolders[] = {".godot"};
constexpr std::string_view kUnityFolders[] = {"Library", "Temp", "Obj"};
constexpr std::string_view kTerraformFolders[] = {".terraform"};
// The names the project walk would not list but where these usually are.
constexpr std::string_view kCmakeFolders[] = {"build", "out"};
constexpr std::string_view kVenvFolders[] = {".venv", ".env"};
constexpr std::string_view kCmakePresetFolders[] = {"out"};
constexpr std::string_view kAngularMarkers[] = {"angular.json"};
constexpr std::string_view kAngularFolders[] = {".angular"};
// The same names appear in kPythonToolFolders. python-tool needs a project marker beside the
// folder, while python-cache needs only the inside marker within it.
constexpr std::string_view kPythonCacheFolders[] = {".pytest_cache", ".mypy_cache", ".ruff_cache"};
constexpr std::string_view kBytecodeFolders[] = {"__pycache__"};
// A project's own cache folder; elsewhere the walk lists the folder itself.
constexpr std::string_view kTaggedFolders[] = {".cache"};
constexpr std::string_view kNodeModulesFolders[] = {"node_modules"};

// What each tool writes into a folder of a common name.
constexpr std::string_view kGradleEvidence[] = {
    "tmp/",    "classes/",      "libs/",          "generated/",          "intermediates/",
    "kotlin/", "outputs/",      "reports/tests/", "buildOutputCleanup/", "file-system.probe",
    "vcs-1/",  "*/fileHashes/", "*/checksums/"};
// Evidence entries use holds_entry's form: a trailing "/" asks for a folder, a "/" inside descends
// into a folder without following a link, and a "*" in a component matches any text. The folder
// needs to hold only one of the entries.
constexpr std::string_view kMavenEvidence[] = {"classes/",        "test-classes/",      "maven-status/",
                                               "maven-archiver/", "generated-sources/", "surefire-reports/"};
constexpr std::string_view kCmakeEvidence[] = {"CMakeFiles/"};
constexpr std::string_view kDartEvidence[] = {"package_config.json", "flutter_build/",    "flutter_assets/",
                                              ".last_build_id",      "*/flutter_assets/", "app/outputs/"};
constexpr std::string_view kDotnetEvidence[] = {"Debug/", "Release/", "project.assets.json", "*.nuget.g.props"};
constexpr std::string_view kVenvEvidence[] = {"lib/*/site-packages/", "Lib/site-packages/"};
constexpr std::string_view kMesonEvidence[] = {"build.ninja", "meson-info/"};
// With no "/", the whole entry is the head. Its "*" makes holds_entry list the folder and test
// each name ending in ".pyc" as a regular file.
constexpr std::string_view kBytecodeEvidence[] = {"*.pyc"};

// What each tool keeps at its cache places.
constexpr std::string_view kNpmEvidence[] = {"index-v5/", "content-v2/"};
constexpr std::string_view kYarnEvidence[] = {"v6/", "v5/", "v4/", ".tmp/"};
constexpr std::string_view kPnpmEvidence[] = {"v3/", "v10/"};
constexpr std::string_view kNodeGypEvidence[] = {"*/installVersion", "*/include/node/"};
constexpr std::string_view kPipEvidence[] = {"http/", "http-v2/", "wheels/", "selfcheck/"};
// A non-folder entry whose last component equals kCacheTagName is checked by is_cache_tag rather
// than by a plain stat.
constexpr std::string_view kUvEvidence[] = {"CACHEDIR.TAG", "archive-v0/", "wheels-v*/"};
constexpr std::string_view kPoetryEvidence[] = {"cache/", "artifacts/", "virtualenvs/"};
constexpr std::string_view kCargoRegistryEvidence[] = {"index/", "cache/", "src/"};
constexpr std::string_view kCargoGitEvidence[] = {"db/", "checkouts/"};
constexpr std::string_view kGoBuildEvidence[] = {"trim.txt", "testexpire.txt"};
constexpr std::string_view kGoModEvidence[] = {"cache/download/"};
constexpr std::string_view kGradleCacheEvidence[] = {"modules-2/", "transforms-*/", "jars-*/", "build-cache-*/"};
constexpr std::string_view kGradleDistEvidence[] = {"gradle-*-bin/", "gradle-*-all/"};
constexpr std::string_view kPlaywrightEvidence[] = {"chromium*/", "firefox-*/", "webkit-*/", "ffmpeg-*/"};
constexpr std::string_view kCypressEvidence[] = {"*/Cypress/"};
constexpr std::string_view kJetBrainsEvidence[] = {"*/caches/", "*/index/"};
constexpr std::string_view kCacheTagEvidence[] = {"CACHEDIR.TAG"};
constexpr std::string_view kHfHubEvidence[] = {"models--*/", "datasets--*/", "spaces--*/", "version.txt"};
constexpr std::string_view kHfDatasetsEvidence[] = {"downloads/"};
constexpr std::string_view kTorchEvidence[] = {"hub/"};
// ccache writes a tag and its counters into each of its sixteen folders.
constexpr std::string_view kCcacheEvidence[] = {"*/stats", "*/CACHEDIR.TAG"};
// Sixteen one-character folders. holds_evidence uses any_of, so one of them is enough.
constexpr std::string_view kSccacheEvidence[] = {"0/", "1/", "2/", "3/", "4/", "5/", "6/", "7/",
                                                 "8/", "9/", "a/", "b/", "c/", "d/", "e/", "f/"};
constexpr std::string_view kBazelEvidence[] = {"_bazel_*/"};
constexpr std::string_view kCondaPkgsEvidence[] = {"urls.txt", "*/info/index.json"};
constexpr std::string_view kPipenvEvidence[] = {"*/pyvenv.cfg"};
constexpr std::string_view kNpxEvidence[] = {"*/package.json"};
constexpr std::string_view kPnpmCacheEvidence[] = {"metadata*/", "dlx/"};
constexpr std::string_view kCorepackEvidence[] = {"lastKnownGood.json", "v1/", "pnpm/", "yarn/", "npm/"};

// Each place is a Base to resolve, a path relative to it and an optional evidence list.
constexpr CachePlace kNpmPlaces[] = {{Base::NpmCache, "_cacache", kNpmEvidence}};
// The second place has no evidence. holds_evidence returns true for an empty list, so the folder
// is taken as it stands.
constexpr CachePlace kYarnPlaces[] = {{Base::XdgCache, "yarn", kYarnEvidence}, {Base::Home, ".yarn/berry/cache"}};
constexpr CachePlace kPnpmPlaces[] = {{Base::PnpmHome, "store", kPnpmEvidence}};
constexpr CachePlace kBunPlaces[] = {{Base::Home, ".bun/install/cache"}};
constexpr CachePlace kNodeGypPlaces[] = {{Base::XdgCache, "node-gyp", kNodeGypEvidence}};
constexpr CachePlace kPipPlaces[] = {{Base::XdgCache, "pip", kPipEvidence}};
constexpr CachePlace kUvPlaces[] = {{Base::XdgCache, "uv", kUvEvidence}};
constexpr CachePlace kPoetryPlaces[] = {{Base::XdgCache, "pypoetry", kPoetryEvidence}};
constexpr CachePlace kCargoPlaces[] = {{Base::CargoHome, "registry", kCargoRegistryEvidence},
                                       {Base::CargoHome, "git", kCargoGitEvidence}};
// An empty relative path makes the base folder itself the place.
constexpr CachePlace kGoPlaces[] = {{Base::GoCache, "", kGoBuildEvidence}, {Base::GoModCache, "", kGoModEvidence}};
constexpr CachePlace kGradlePlaces[] = {{Base::GradleHome, "caches", kGradleCacheEvidence},
                                        {Base::GradleHome, "wrapper/dists", kGradleDistEvidence}};
constexpr CachePlace kMavenPlaces[] = {{Base::Home, ".m2/repository"}};
constexpr CachePlace kNugetPlaces[] = {{Base::Home, ".nuget/packages"}};
constexpr CachePlace kPubPlaces[] = {{Base::Home, ".pub-cache"}};
constexpr CachePlace kPlaywrightPlaces[] = {{Base::XdgCache, "ms-playwright", kPlaywrightEvidence}};
constexpr CachePlace kCypressPlaces[] = {{Base::XdgCache, "Cypress", kCypressEvidence}};
constexpr CachePlace kPuppeteerPlaces[] = {{Base::Home, ".cache/puppeteer"}};
constexpr CachePlace kJetBrainsPlaces[] = {{Base::XdgCache, "JetBrains", kJetBrainsEvidence}};
constexpr std::string_view kRustupEvidence[] = {"bin/rustc", "lib/rustlib/"};
constexpr std::string_view kPyenvEvidence[] = {"bin/python*"};
constexpr std::string_view kNvmEvidence[] = {"bin/node"};
constexpr std::string_view kSdkmanEvidence[] = {"bin/", "lib/"};
// cache_places turns each "*" component into one level of depth. Every subfolder of toolchains
// becomes a place folder, and its name fills the "{}" of the cache name.
constexpr CachePlace kRustupPlaces[] = {{Base::RustupHome, "toolchains/*", kRustupEvidence}};
constexpr CachePlace kPyenvPlaces[] = {{Base::PyenvRoot, "versions/*", kPyenvEvidence}};
constexpr CachePlace kNvmPlaces[] = {{Base::NvmDir, "versions/node/*", kNvmEvidence}};
// Two "*" levels: with a candidate folder java holding a version folder 21, place_folders yields
// the matched text "java 21", and the item is named "SDKMAN java 21".
constexpr CachePlace kSdkmanPlaces[] = {{Base::SdkmanDir, "candidates/*/*", kSdkmanEvidence}};
// Every subfolder of the XDG cache folder that holds the cache tag is a place of tagged-cache.
constexpr CachePlace kTaggedPlaces[] = {{Base::XdgCache, "*", kCacheTagEvidence}};
// The hub and data sets only: HF_HOME also keeps the user's access token.
constexpr CachePlace kHfPlaces[] = {{Base::HfHome, "hub", kHfHubEvidence},
                                    {Base::HfHome, "datasets", kHfDatasetsEvidence}};
constexpr CachePlace kTorchPlaces[] = {{Base::TorchHome, "", kTorchEvidence}};
// Two places with the same evidence: the folder named by CCACHE_DIR (or its XDG default) and
// ~/.ccache.
constexpr CachePlace kCcachePlaces[] = {{Base::CcacheDir, "", kCcacheEvidence},
                                        {Base::Home, ".ccache", kCcacheEvidence}};
constexpr CachePlace kSccachePlaces[] = {{Base::SccacheDir, "", kSccacheEvidence}};
constexpr CachePlace kBazelPlaces[] = {{Base::Home, ".cache/bazel", kBazelEvidence}};
// Five home-relative locations are tried, each with the same evidence. A missing location yields
// no folder.
constexpr CachePlace kCondaPkgsPlaces[] = {{Base::Home, "miniconda3/pkgs", kCondaPkgsEvidence},
                                           {Base::Home, "anaconda3/pkgs", kCondaPkgsEvidence},
                                           {Base::Home, "miniforge3/pkgs", kCondaPkgsEvidence},
                                           {Base::Home, "mambaforge/pkgs", kCondaPkgsEvidence},
                                           {Base::Home, ".conda/pkgs", kCondaPkgsEvidence}};
constexpr CachePlace kPipenvPlaces[] = {{Base::WorkonHome, "", kPipenvEvidence}};
constexpr CachePlace kNpxPlaces[] = {{Base::NpmCache, "_npx", kNpxEvidence}};
constexpr CachePlace kPnpmCachePlaces[] = {{Base::XdgCache, "pnpm", kPnpmCacheEvidence}};
constexpr CachePlace kCorepackPlaces[] = {{Base::CorepackHome, "", kCorepackEvidence}};
// Xcode's own folder: every folder in it is one project's.
constexpr CachePlace kDerivedDataPlaces[] = {{Base::XcodeDerivedData, "*"}};

constexpr std::string_view kRebuildHint = "Build the project again; its toolchain recreates this folder.";
constexpr std::string_view kDownloadHint =
    "Nothing to do: the tool downloads what it needs again the next time it runs, which takes time and network.";

// build_output stores this text as misshapen, while tool_cache and with_places store
// kNotACachePlace as misplaced.
constexpr std::string_view kNotABuildFolder = "The path no longer looks like a build folder of this project.";
constexpr std::string_view kNotACachePlace = "The folder is no longer where this tool keeps its cache.";

// Starts from a value-initialised KindRule and sets no places, so finds_category ties such a rule
// to BuildOutput alone until with_places adds places.
constexpr KindRule build_output(std::string_view kind, std::string_view group, Names markers, Names folders,
                                std::string_view explanation) {
  KindRule rule{};
  rule.kind = kind;
  rule.category = ScanCategory::BuildOutput;
  rule.group = group;
  rule.markers = markers;
  rule.folder_names = folders;
  rule.safety = SafetyLevel::SafeToRegenerate;
  rule.explanation = explanation;
  rule.regenerate_hint = kRebuildHint;
  rule.misshapen = kNotABuildFolder;
  return rule;
}

// Sets no folder names and no markers. Because of its category, marker_index adds no folder names
// for such a rule and build_output_rules skips it.
constexpr KindRule tool_cache(std::string_view kind, std::string_view group, std::span<const CachePlace> places,
                              std::string_view name, std::string_view explanation) {
  KindRule rule{};
  rule.kind = kind;
  rule.category = ScanCategory::ToolCache;
  rule.group = group;
  rule.places = places;
  // They come back, but only by downloading again: never picked automatically.
  rule.safety = SafetyLevel::ReviewRecommended;
  rule.cache_name = name;
  rule.explanation = explanation;
  rule.regenerate_hint = kDownloadHint;
  rule.misplaced = kNotACachePlace;
  return rule;
}

// With any_folder set, the rule is found through the inside marker alone (any_folder_rules), and
// project_folder_of no longer requires the folder to carry one of the rule's names.
constexpr KindRule with_inside_marker(KindRule rule, std::string_view marker, bool any_folder) {
  rule.inside_marker = marker;
  rule.any_folder = any_folder;
  return rule;
}

constexpr KindRule with_evidence(KindRule rule, Names evidence) {
  rule.evidence = evidence;
  return rule;
}

// Read by project_markers_present and has_project_markers, which then require all of the rule's
// markers instead of any one.
constexpr KindRule needing_every_marker(KindRule rule) {
  rule.needs_every_marker = true;
  return rule;
}

// Safety and hint change together, because a riskier level needs its own advice.
constexpr KindRule with_safety(KindRule rule, SafetyLevel safety, std::string_view hint) {
  rule.safety = safety;
  rule.regenerate_hint = hint;
  return rule;
}

// The inner path below the named folder, with components that may hold one "*". inner_folders
// expands it on disk, and project_folder_of strips it from an item's path.
constexpr KindRule with_inner(KindRule rule, std::string_view inner) {
  rule.inner = inner;
  return rule;
}

// Giving a build-output rule places makes finds_category accept it for ToolCache items too. The
// rule keeps its BuildOutput category.
constexpr KindRule with_places(KindRule rule, std::span<const CachePlace> places, std::string_view name) {
  rule.places = places;
  rule.misplaced = kNotACachePlace;
  rule.cache_name = name;
  return rule;
}

// One item per installed version of a toolchain manager.
constexpr KindRule toolchain_versions(std::string_view kind, Versions versions, std::span<const CachePlace> places,
                                      std::string_view name, std::string_view explanation, std::string_view hint) {
  // Starts from tool_cache, so the group is always toolchains and the safety is ReviewRecommended.
  KindRule rule = tool_cache(kind, "toolchains", places, name, explanation);
  rule.versions = versions;
  rule.regenerate_hint = hint;
  return rule;
}

// Many small folders of one project become one item of that project.
constexpr KindRule gathered_per_project(KindRule rule, Names project_files) {
  // The names gather_parts checks, via project_of, to decide which project a folder's item joins.
  rule.gathered_by = project_files;
  return rule;
}

// Only sets the flag.
constexpr KindRule measured_exclusively(KindRule rule) {
  rule.measure_exclusive = true;
  return rule;
}

// The groups "What to look for" turns off, in the order Settings lists them.
constexpr KindGroup kGroups[] = {
    {"js", "JavaScript build caches and package caches"},
    {"rust", "Rust"},
    {"python", "Python"},
    {"jvm", "Java and Kotlin (Gradle, Maven)"},
    {"go", "Go"},
    {"cpp", "C and C++ (CMake, Meson)"},
    {"dotnet", ".NET"},
    {"swift", "Swift packages"},
    {"dart", "Dart and Flutter"},
    {"zig", "Zig"},
    {"haskell", "Haskell"},
    {"elixir", "Elixir"},
    {"game", "Game engines (Godot, Unity)"},
    {"terraform", "Terraform"},
    {"browsers", "Browsers for tests (Playwright, Cypress, Puppeteer)"},
    {"ide", "IDE caches"},
    {"toolchains", "Installed toolchain versions (rustup, pyenv, nvm, SDKMAN)"},
    {"models", "Downloaded models (Hugging Face, PyTorch)"},
    {"build-caches", "Compiler and build caches (ccache, sccache, Bazel)"},
    {"tagged", "Other folders marked as caches (CACHEDIR.TAG)"},
};

// The title and subtitle of the rule's card.
constexpr KindRule with_card(KindRule rule, std::string_view title, std::string_view subtitle) {
  rule.title = title;
  rule.subtitle = subtitle;
  return rule;
}

// A kind the first release knew: its category names its items, and no
// group turns it off.
constexpr KindRule first_release_kind(std::string_view kind, ScanCategory category, SafetyLevel safety,
                                      std::string_view explanation, std::string_view hint) {
  // Sets no markers, folder names or group. The category is neither BuildOutput nor ToolCache, so
  // items_carry_kind is false and category_rule finds the rule by its category alone.
  KindRule rule{};
  rule.kind = kind;
  rule.category = category;
  rule.safety = safety;
  rule.explanation = explanation;
  rule.regenerate_hint = hint;
  return rule;
}

// package.json still receives a bit in the marker index. node_modules is not added to the index's
// folder names, because that list takes build outputs only.
constexpr KindRule node_modules() {
  KindRule rule = first_release_kind(
      "node", ScanCategory::NodeModules, SafetyLevel::SafeToRegenerate,
      "Installed dependencies. Generated files that can be recreated when you build the project again.",
      "Run your package manager's install command (npm install, pnpm install, or yarn) in the project directory. "
      "The lockfile will restore the exact versions.");
  rule.hint_without_lockfile =
      "Run your package manager's install command in the project directory. No lockfile was found, so resolved "
      "versions may differ slightly.";
  rule.markers = kJsMarkers;
  rule.folder_names = kNodeModulesFolders;
  rule.misshapen = "The path no longer looks like a node_modules directory.";
  return with_card(rule, "JavaScript projects", "node_modules — reinstalled by your package manager");
}

// The "*" place makes every folder directly inside DerivedData one item.
constexpr KindRule derived_data() {
  KindRule rule = first_release_kind(
      "xcode-derived", ScanCategory::XcodeDerivedData, SafetyLevel::SafeToRegenerate,
      "Build caches and indexes that Xcode recreates the next time you build the project. Removing them makes the "
      "next build slower but loses nothing.",
      "Open the project in Xcode and build it. Xcode regenerates DerivedData automatically.");
  rule.places = kDerivedDataPlaces;
  rule.misplaced = "The item is not directly inside Xcode DerivedData.";
  rule.place_missing = "DerivedData directory not found.";
  return with_card(rule, "Xcode DerivedData", "Build caches — recreated automatically on the next build");
}

// The only rule here marked not movable. Its empty hint matches that.
constexpr KindRule archives() {
  KindRule rule = first_release_kind(
      "xcode-archive", ScanCategory::XcodeArchives, SafetyLevel::HighRisk,
      "App archives contain release builds and the debug symbols needed to read crash reports from shipped "
      "versions. They cannot be regenerated once removed. Quillbay will never select these automatically.",
      "");
  rule.movable = false;
  return with_card(rule, "Xcode Archives", "Release builds and debug symbols — cannot be regenerated");
}

// A test build may add a row of its own, written exactly as a new
// toolchain's would be (tests/kind_recipe): it defines kExtraKind.
#ifdef QUILLBAY_EXTRA_KIND_ROW
#include QUILLBAY_EXTRA_KIND_ROW
#endif

// Order matters. A rule's position is its Selection bit and its index into MarkerIndex's per-rule
// vectors, find_rule and category_rule return the first match, and build_output_rules lists
// candidates in this order. Inserting a row shifts the bit of every rule after it.
constexpr std::array kRules = {
    node_modules(),
    derived_data(),
    archives(),
    with_card(
        with_inside_marker(build_output("cargo", "rust", kCargoMarkers, kTarget,
                                        "Rust build output: compiled crates and incremental build data that Cargo "
                                        "recreates on the next build."),
                           "CACHEDIR.TAG", false),
        "Rust builds", "target folders — rebuilt by cargo build"),
    with_card(with_evidence(build_output("gradle", "jvm", kGradleMarkers, kGradleFolders,
                                         "Gradle build output and project caches, recreated by the next Gradle build."),
                            kGradleEvidence),
              "Gradle builds", "build and .gradle folders — rebuilt by Gradle"),
    with_card(
        with_evidence(build_output("maven", "jvm", kMavenMarkers, kTarget,
                                   "Maven build output: compiled classes and packaged artefacts, recreated by the "
                                   "next build."),
                      kMavenEvidence),
        "Maven builds", "target folders — rebuilt by mvn"),
    with_card(with_evidence(with_inside_marker(build_output("cmake", "cpp", {}, kCmakeFolders,
                                                            "A CMake build folder: generated build files and compiled "
                                                            "objects, recreated by configuring and building again."),
                                               "CMakeCache.txt", true),
                            kCmakeEvidence),
              "CMake builds", "build folders — configured and built again"),
    with_card(build_output("swiftpm", "swift", kSwiftMarkers, kSwiftFolders,
                           "Swift Package Manager build output, recreated by the next swift build."),
              "Swift package builds", ".build folders — rebuilt by swift build"),
    with_card(build_output("zig", "zig", kZigMarkers, kZigFolders,
                           "Zig build cache and installed build output, recreated by the next zig build."),
              "Zig builds", "zig caches and output"),
    with_card(build_output("stack", "haskell", kStackMarkers, kStackFolders,
                           "Haskell Stack build output, recreated by the next stack build."),
              "Haskell Stack builds", ".stack-work folders"),
    with_card(build_output("cabal", "haskell", kCabalMarkers, kCabalFolders,
                           "Haskell Cabal build output, recreated by the next cabal build."),
              "Haskell Cabal builds", "dist-newstyle folders"),
    with_card(
        build_output("mix", "elixir", kMixMarkers, kMixFolders,
                     "Elixir build output and fetched dependencies, recreated by mix deps.get and the next build."),
        "Elixir builds", "_build and deps folders"),
    with_card(
        with_evidence(build_output("dart", "dart", kDartMarkers, kDartFolders,
                                   "Dart and Flutter tool data and build output, recreated by the next pub get and "
                                   "build."),
                      kDartEvidence),
        "Dart and Flutter builds", "tool data and build output"),
    with_card(with_evidence(build_output("dotnet", "dotnet", kDotnetMarkers, kDotnetFolders,
                                         ".NET build output (bin and obj), recreated by the next dotnet build."),
                            kDotnetEvidence),
              ".NET builds", "bin and obj folders — rebuilt by dotnet build"),
    with_card(
        build_output("js-framework", "js", kJsMarkers, kJsFolders,
                     "Build caches of a JavaScript framework or bundler, recreated by the next build or dev server."),
        "JavaScript build caches", "framework and bundler caches — rebuilt on the next build"),
    with_card(with_safety(with_evidence(with_inside_marker(build_output("python-venv", "python", {}, kVenvFolders,
                                                                        "A Python virtual environment. It can be "
                                                                        "recreated, but it may hold packages installed "
                                                                        "by hand that no requirements file lists."),
                                                           "pyvenv.cfg", true),
                                        kVenvEvidence),
                          SafetyLevel::ReviewRecommended,
                          "Create the environment again (python -m venv) and reinstall the project's requirements."),
              "Python environments", "virtual environments — may hold packages installed by hand"),
    with_card(build_output("python-tool", "python", kPythonMarkers, kPythonToolFolders,
                           "Caches and test environments of Python tools (tox, nox, mypy, pytest, ruff), recreated on "
                           "their next run."),
              "Python tool caches", "tox, nox, mypy, pytest and ruff caches"),
    with_card(build_output("godot", "game", kGodotMarkers, kGodotFolders,
                           "Godot's imported assets and editor cache, recreated when the project is opened again."),
              "Godot projects", "imported assets — recreated by the editor"),
    with_card(with_safety(needing_every_marker(build_output("unity", "game", kUnityMarkers, kUnityFolders,
                                                            "Unity's imported asset library and temporary build "
                                                            "files. Unity recreates them, but re-importing a large "
                                                            "project can take a long time.")),
                          SafetyLevel::ReviewRecommended, "Open the project in Unity; it imports the assets again."),
              "Unity projects", "Library and Temp — re-importing can be slow"),
    with_card(build_output("terraform", "terraform", kTerraformMarkers, kTerraformFolders,
                           "Terraform's downloaded providers and modules, fetched again by terraform init."),
              "Terraform working folders", ".terraform — fetched again by terraform init"),
    with_card(with_evidence(with_inside_marker(build_output("meson", "cpp", {}, kCmakeFolders,
                                                            "A Meson build folder: generated build files and compiled "
                                                            "objects, recreated by meson setup and the next build."),
                                               "meson-private/", true),
                            kMesonEvidence),
              "Meson builds", "build folders — set up and built again"),
    with_card(with_inner(with_evidence(with_inside_marker(build_output("cmake-preset", "cpp", {}, kCmakePresetFolders,
                                                                       "The build tree of a CMake preset, recreated by "
                                                                       "configuring the preset and building again."),
                                                          "CMakeCache.txt", false),
                                       kCmakeEvidence),
                         "build/*"),
              "CMake preset builds", "out/build trees — configured and built again"),
    with_card(with_inner(build_output("angular-cache", "js", kAngularMarkers, kAngularFolders,
                                      "The Angular CLI's build cache, recreated by the next ng build or ng serve."),
                         "cache"),
              "Angular caches", ".angular/cache — rebuilt by ng build"),
    with_card(
        gathered_per_project(with_evidence(build_output("python-bytecode", "python", kPythonSources, kBytecodeFolders,
                                                        "Python's compiled bytecode of the project's modules, "
                                                        "written again the next time they are imported."),
                                           kBytecodeEvidence),
                             kPythonMarkers),
        "Python bytecode", "__pycache__ folders, one item per project — written again on import"),
    with_card(with_inside_marker(build_output("python-cache", "python", {}, kPythonCacheFolders,
                                              "The cache of pytest, mypy or ruff, recreated on their next run."),
                                 "CACHEDIR.TAG", false),
              "pytest, mypy and ruff caches", "remade on their next run"),
    // Last of the build outputs: any rule that knows the tool takes it first.
    with_card(with_places(with_safety(with_inside_marker(build_output("tagged-cache", "tagged", {}, kTaggedFolders,
                                                                      "A folder its program marked as a cache (it "
                                                                      "holds a CACHEDIR.TAG file): the program makes "
                                                                      "it again when it needs it."),
                                                         "CACHEDIR.TAG", true),
                                      SafetyLevel::ReviewRecommended,
                                      "Nothing to do: the program that keeps this cache fills it again when it runs, "
                                      "which may take time."),
                          kTaggedPlaces, "{} cache"),
              "Folders marked as caches", "CACHEDIR.TAG — their program makes them again"),
    with_card(
        tool_cache("npm-cache", "js", kNpmPlaces, "npm cache", "Packages npm downloaded, kept to install faster."),
        "Package caches: npm", "downloaded packages — fetched again when needed"),
    with_card(
        tool_cache("yarn-cache", "js", kYarnPlaces, "Yarn cache", "Packages Yarn downloaded, kept to install faster."),
        "Package caches: Yarn", "downloaded packages — fetched again when needed"),
    with_card(measured_exclusively(tool_cache("pnpm-store", "js", kPnpmPlaces, "pnpm store",
                                              "pnpm's content-addressed package store. Projects link their files from "
                                              "here, so moving it frees only what no project still links.")),
              "Package caches: pnpm store", "counted by what moving it frees; projects link into it"),
    with_card(
        tool_cache("bun-cache", "js", kBunPlaces, "Bun cache", "Packages Bun downloaded, kept to install faster."),
        "Package caches: Bun", "downloaded packages — fetched again when needed"),
    with_card(tool_cache("node-gyp-cache", "js", kNodeGypPlaces, "node-gyp headers",
                         "Node.js headers node-gyp downloaded to build native modules."),
              "node-gyp headers", "Node.js headers for native modules"),
    with_card(
        tool_cache("pip-cache", "python", kPipPlaces, "pip cache", "Packages and wheels pip downloaded or built."),
        "Package caches: pip", "downloaded wheels — fetched again when needed"),
    with_card(
        tool_cache("uv-cache", "python", kUvPlaces, "uv cache", "Packages uv downloaded, kept to install faster."),
        "Package caches: uv", "downloaded packages — fetched again when needed"),
    with_card(tool_cache("poetry-cache", "python", kPoetryPlaces, "Poetry cache",
                         "Packages and virtual environments Poetry keeps for its projects."),
              "Package caches: Poetry", "downloaded packages and environments"),
    with_card(tool_cache("cargo-cache", "rust", kCargoPlaces, "Cargo registry",
                         "Crate sources and git checkouts Cargo downloaded."),
              "Package caches: Cargo", "crate sources — fetched again when needed"),
    with_card(tool_cache("go-cache", "go", kGoPlaces, "Go cache", "Go's build cache and downloaded module sources."),
              "Go caches", "build cache and module sources"),
    with_card(tool_cache("gradle-cache", "jvm", kGradlePlaces, "Gradle cache",
                         "Dependencies and Gradle distributions Gradle downloaded."),
              "Package caches: Gradle", "dependencies and Gradle distributions"),
    with_card(with_safety(tool_cache("maven-cache", "jvm", kMavenPlaces, "Maven repository",
                                     "Maven's local repository. Besides downloads it may hold artefacts installed by "
                                     "hand (mvn install) that exist nowhere else."),
                          SafetyLevel::ReviewRecommended,
                          "Maven downloads published dependencies again; artefacts you installed yourself must be "
                          "installed again from their projects."),
              "Maven repository", "may hold artefacts installed by hand"),
    with_card(tool_cache("nuget-cache", "dotnet", kNugetPlaces, "NuGet packages", "Packages NuGet downloaded."),
              "Package caches: NuGet", "downloaded packages"),
    with_card(tool_cache("pub-cache", "dart", kPubPlaces, "Pub cache", "Dart and Flutter packages pub downloaded."),
              "Package caches: pub", "Dart and Flutter packages"),
    with_card(tool_cache("playwright-browsers", "browsers", kPlaywrightPlaces, "Playwright browsers",
                         "Browsers Playwright downloaded for tests."),
              "Playwright browsers", "downloaded again by playwright install"),
    with_card(tool_cache("cypress-cache", "browsers", kCypressPlaces, "Cypress binaries",
                         "The Cypress test runner's downloaded binaries."),
              "Cypress binaries", "downloaded again by cypress install"),
    with_card(tool_cache("puppeteer-browsers", "browsers", kPuppeteerPlaces, "Puppeteer browsers",
                         "Browsers Puppeteer downloaded for tests."),
              "Puppeteer browsers", "downloaded again when needed"),
    with_card(tool_cache("jetbrains-cache", "ide", kJetBrainsPlaces, "JetBrains caches",
                         "Indexes and caches of JetBrains IDEs. They are rebuilt when a project is opened again, which "
                         "can take a while."),
              "JetBrains caches", "indexes — rebuilt when a project is opened"),
    with_card(
        toolchain_versions("rustup-toolchain", Versions::Rustup, kRustupPlaces, "Rust toolchain {}",
                           "A Rust toolchain rustup installed. Projects that ask for it make rustup download it "
                           "again.",
                           "Install it again with rustup toolchain install, or let a project that pins it do so."),
        "Rust toolchains", "installed by rustup — installed again when a project asks"),
    with_card(
        toolchain_versions("pyenv-version", Versions::Pyenv, kPyenvPlaces, "Python {} (pyenv)",
                           "A Python version pyenv built and installed, with the packages installed into it.",
                           "Install it again with pyenv install, then reinstall the packages you had added to it."),
        "Python versions (pyenv)", "with their packages — installed again by pyenv install"),
    with_card(toolchain_versions("nvm-version", Versions::Nvm, kNvmPlaces, "Node.js {} (nvm)",
                                 "A Node.js version nvm installed, with its global packages.",
                                 "Install it again with nvm install, then reinstall its global packages."),
              "Node.js versions (nvm)", "with their global packages — installed again by nvm install"),
    with_card(toolchain_versions("sdkman-candidate", Versions::Sdkman, kSdkmanPlaces, "SDKMAN {}",
                                 "A version of an SDK (Java, Gradle, Maven, ...) that SDKMAN installed.",
                                 "Install it again with sdk install and the same candidate and version."),
              "SDKMAN candidates", "SDK versions — installed again by sdk install"),
    with_card(
        tool_cache("huggingface-cache", "models", kHfPlaces, "Hugging Face downloads",
                   "Models and data sets downloaded from the Hugging Face Hub. They come back by downloading them "
                   "again, which for large models takes long and much network."),
        "Hugging Face downloads", "models and data sets — downloaded again when needed"),
    with_card(tool_cache("torch-cache", "models", kTorchPlaces, "PyTorch hub",
                         "Models and weights PyTorch hub downloaded. They come back by downloading them again."),
              "PyTorch hub", "downloaded models — downloaded again when needed"),
    with_card(with_safety(tool_cache("ccache", "build-caches", kCcachePlaces, "ccache",
                                     "Compiled objects ccache keeps to make rebuilds faster. Builds work without them, "
                                     "only slower until the cache fills again."),
                          SafetyLevel::ReviewRecommended,
                          "Nothing to do: ccache fills the cache again as you build. A ccache.conf kept in this "
                          "folder goes with it."),
              "ccache", "compiled objects — filled again as you build"),
    with_card(tool_cache("sccache", "build-caches", kSccachePlaces, "sccache",
                         "Compiled objects sccache keeps to make rebuilds faster; it fills again as you build."),
              "sccache", "compiled objects — filled again as you build"),
    with_card(tool_cache("bazel-cache", "build-caches", kBazelPlaces, "Bazel output and cache",
                         "Bazel's output bases, repository cache and disk cache; made again by the next bazel build."),
              "Bazel output and cache", "made again by the next bazel build"),
    with_card(measured_exclusively(tool_cache("conda-pkgs", "python", kCondaPkgsPlaces, "conda package cache",
                                              "Packages conda downloaded and unpacked. Environments may link their "
                                              "files from here, so moving it frees only what no environment links.")),
              "Package caches: conda", "counted by what moving it frees; environments link into it"),
    with_card(with_safety(tool_cache("pipenv-envs", "python", kPipenvPlaces, "pipenv environments",
                                     "The virtual environments pipenv made for your projects. They can be made "
                                     "again, but may hold packages installed by hand."),
                          SafetyLevel::ReviewRecommended,
                          "Run pipenv install in each project; it makes the environment again from its Pipfile."),
              "pipenv environments", "made again by pipenv install — may hold packages installed by hand"),
    with_card(tool_cache("npx-cache", "js", kNpxPlaces, "npx packages", "Packages npx downloaded to run commands."),
              "Package caches: npx", "packages npx ran — fetched again when needed"),
    with_card(tool_cache("pnpm-cache", "js", kPnpmCachePlaces, "pnpm metadata cache",
                         "Package metadata and dlx packages pnpm downloaded."),
              "Package caches: pnpm metadata", "fetched again when needed"),
    with_card(tool_cache("corepack-cache", "js", kCorepackPlaces, "Corepack package managers",
                         "The versions of pnpm, Yarn and npm Corepack downloaded for your projects."),
              "Corepack package managers", "fetched again when a project asks for them"),
#ifdef QUILLBAY_EXTRA_KIND_ROW
    kExtraKind,
#endif
};

// Selection::all fills all 64 bits only when there are exactly 64 rules, and rule_index shifts
// must stay below 64. This bound keeps both within range.
static_assert(kRules.size() <= 64, "a Selection holds one bit per rule");

// Rules with an empty group, the three category-named kinds, are exempt. Every other group must
// have an id in kGroups.
constexpr bool every_group_listed() {
  return std::ranges::all_of(kRules, [](const KindRule& rule) {
    return rule.group.empty() || std::ranges::find(kGroups, rule.group, &KindGroup::id) != std::end(kGroups);
  });
}
static_assert(every_group_listed(), "every rule's group is one of kGroups, which Settings lists");

// The distinct markers of the table, project and inside markers alike, as
// the marker index below numbers them: a MarkerSet keeps one bit for each.
constexpr std::size_t distinct_marker_count() {
  // Counts markers in the order marker_index's bit_of meets them, project markers then the inside
  // marker for each rule, with duplicates by text counted once. The bound proved here is therefore
  // the bound on bit_of's shifts. It uses a transient constexpr vector, which needs C++20.
  std::vector<std::string_view> seen;
  const auto note = [&seen](std::string_view marker) {
    if (std::ranges::find(seen, marker) == seen.end()) seen.push_back(marker);
  };
  for (const KindRule& rule : kRules) {
    for (const std::string_view marker : rule.markers) note(marker);
    if (!rule.inside_marker.empty()) note(rule.inside_marker);
  }
  return seen.size();
}
static_assert(distinct_marker_count() <= 64, "a MarkerSet holds one bit per distinct marker");

// The single accessor the rest of the file goes through, so rule_index's pointer arithmetic always
// refers to kRules.
std::span<const KindRule> rule_table() { return kRules; }

// Every distinct marker of the table (project markers and inside markers),
// so that one listing's markers fit in one 64-bit set.
struct MarkerPattern {
  // Example: "*.cabal" is stored as ".cabal" with suffix set, and "Assets/" as "Assets" with
  // folder set.
  std::string_view text;  // without the "*" of a suffix or the "/" of a folder
  bool suffix = false;
  bool folder = false;
};

// A "*" is recognised only at the start and a "/" only at the end. A marker with neither is
// matched by exact name.
MarkerPattern parse_marker(std::string_view marker) {
  MarkerPattern pattern{marker};
  if (marker.starts_with('*')) {
    pattern.suffix = true;
    pattern.text.remove_prefix(1);
  }
  if (marker.ends_with('/')) {
    pattern.folder = true;
    pattern.text.remove_suffix(1);
  }
  return pattern;
}

// The entry type must fit exactly: a folder marker never matches a file of the same name. A suffix
// needs a longer name, so "foo.tf" (6 characters) matches "*.tf", but a file named ".tf" does not.
bool matches(const MarkerPattern& pattern, std::string_view name, EntryType type) {
  if (type != (pattern.folder ? EntryType::Folder : EntryType::RegularFile)) return false;
  return pattern.suffix ? name.size() > pattern.text.size() && name.ends_with(pattern.text) : name == pattern.text;
}

// The marker texts in bit order and, per rule, the bits of its project
// markers and of its inside marker.
struct MarkerIndex {
  // Marker texts in bit order. Position i holds bit 1 << i.
  std::vector<std::string_view> markers;
  // The parsed form of markers, at the same positions. note_marker walks it.
  std::vector<MarkerPattern> patterns;
  // Per rule in table order: the OR of its project markers' bits, or 0 when it has none.
  std::vector<std::uint64_t> project_bits;
  // Per rule in table order: its inside marker's single bit, or 0 when it has none.
  std::vector<std::uint64_t> inside_bit;
  // The union of the inside bits of any_folder rules. any_folder_rules rejects a listing with one
  // AND against it.
  std::uint64_t inside_any_folder_bits = 0;
  // Every folder name of a build-output rule, with no duplicates.
  std::vector<std::string_view> folder_names;

  // Returns the marker's existing bit when its text was seen before. Otherwise it appends the
  // marker and its parsed pattern, so the two vectors stay the same length.
  std::uint64_t bit_of(std::string_view marker) {
    const auto found = std::ranges::find(markers, marker);
    if (found != markers.end()) return std::uint64_t{1} << (found - markers.begin());
    markers.push_back(marker);
    patterns.push_back(parse_marker(marker));
    return std::uint64_t{1} << (markers.size() - 1);
  }
};

// A function-local static, so the index is built once, on first use, and C++ makes that first
// build safe across threads.
const MarkerIndex& marker_index() {
  static const MarkerIndex index = [] {
    MarkerIndex built;
    for (const KindRule& rule : rule_table()) {
      std::uint64_t bits = 0;
      for (const std::string_view marker : rule.markers) bits |= built.bit_of(marker);
      // Pushed for every rule, even one without markers, so that project_bits[rule_index(rule)]
      // lines up with the table.
      built.project_bits.push_back(bits);
      const std::uint64_t inside = rule.inside_marker.empty() ? 0 : built.bit_of(rule.inside_marker);
      // Also pushed before the category check below: moving that continue above this line would
      // misalign inside_bit with the table.
      built.inside_bit.push_back(inside);
      if (rule.any_folder) built.inside_any_folder_bits |= inside;
      // Only build outputs are claimed by the names the walk lists.
      if (rule.category != ScanCategory::BuildOutput) continue;
      for (const std::string_view name : rule.folder_names) {
        if (std::ranges::find(built.folder_names, name) == built.folder_names.end()) {
          built.folder_names.push_back(name);
        }
      }
    }
    return built;
  }();
  return index;
}

// Only valid for a reference into kRules itself. A copied KindRule would yield a meaningless
// index.
std::size_t rule_index(const KindRule& rule) { return static_cast<std::size_t>(&rule - rule_table().data()); }

// A rule without project markers always passes. Example: unity wants the bits of Assets/ and
// ProjectSettings/, and a listing holding only Assets/ fails in every mode but would pass in any
// mode.
bool project_markers_present(std::uint64_t found, std::uint64_t wanted, bool every) {
  if (wanted == 0) return true;
  return every ? (found & wanted) == wanted : (found & wanted) != 0;
}

// `name` may be a relative path such as "target/CACHEDIR.TAG"; last_component picks out the file
// name for the cache-tag test. A failed stat counts as absent.
bool is_entry(int dir_fd, std::string_view name, bool folder) {
  if (!folder && last_component(name) == kCacheTagName) return is_cache_tag(dir_fd, std::string(name).c_str());
  const auto st = posix::stat_at(dir_fd, std::string(name).c_str());
  if (!st) return false;
  return folder ? S_ISDIR(st->st_mode) : S_ISREG(st->st_mode);
}

// Whether the open folder lists a real file (or folder) matching `pattern`.
bool lists_match(int dir_fd, const MarkerPattern& pattern) {
  // Reopens "." for reading because dir_fd may be an O_PATH descriptor (has_project_markers opens
  // one), and such a descriptor cannot be listed.
  const posix::UniqueFd listing = posix::open_at(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!listing) return false;
  const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
  bool found = false;
  posix::list_directory(
      listing.get(), {buffer.get(), posix::kListingBufferBytes}, [&](const char* name, unsigned char) {
        // The listed type is ignored. A name that matches is confirmed with is_entry, and once one
        // is confirmed later names are skipped, though the listing runs to its end.
        if (!found && matches(pattern, name, pattern.folder ? EntryType::Folder : EntryType::RegularFile)) {
          found = is_entry(listing.get(), name, pattern.folder);
        }
      });
  return found;
}

// Whether `name` matches `glob`, a text with at most one "*" standing for
// any text.
bool matches_glob(std::string_view glob, std::string_view name) {
  // Without a "*" the glob must equal the name.
  const auto star = glob.find('*');
  if (star == std::string_view::npos) return glob == name;
  const std::string_view prefix = glob.substr(0, star);
  const std::string_view suffix = glob.substr(star + 1);
  // The length check stops prefix and suffix from overlapping. Example: "ab*ba" does not match
  // "aba" (3 < 4), while "wheels-v*" matches "wheels-v5".
  return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

// Whether the open folder holds `entry` (see kinds.h for the form),
// following no link on the way.
bool holds_entry(int dir_fd, std::string_view entry) {
  // Splits at the first "/". Example: "bin/rustc" opens bin with O_NOFOLLOW, then checks rustc as
  // a regular file inside it. "tmp/" leaves an empty rest and so is a folder check.
  const auto slash = entry.find('/');
  const std::string_view head = entry.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : entry.substr(slash + 1);
  const bool folder = slash != std::string_view::npos;
  const auto holds_named = [&](const std::string& name) {
    if (rest.empty()) return is_entry(dir_fd, name, folder);
    const posix::UniqueFd inner = posix::open_at(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return inner && holds_entry(inner.get(), rest);
  };
  // A head without "*" names one entry, so there is no need to list.
  if (head.find('*') == std::string_view::npos) return holds_named(std::string(head));
  // Reopened for the same reason as in lists_match: the caller's descriptor may not be listable.
  const posix::UniqueFd listing = posix::open_at(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!listing) return false;
  const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
  bool found = false;
  posix::list_directory(listing.get(), {buffer.get(), posix::kListingBufferBytes},
                        [&](const char* name, unsigned char) {
                          // Each matching name is tried in full, including its rest, until one
                          // succeeds.
                          if (!found && matches_glob(head, name)) found = holds_named(name);
                        });
  return found;
}

// `path` without "." components, repeated or trailing "/", and with each
// ".." taking away the component before it; absolute paths only.
std::string lexically_normal(std::string_view path) {
  // Drops the root component and applies "..". A ".." at the root stays at the root:
  // "/home/u/../v" gives "/home/v", and "/.." gives "/".
  std::vector<std::string_view> kept;
  for (const std::string_view component : domain::path_components(path)) {
    if (component == "/") continue;
    if (component == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  std::string normal;
  for (const std::string_view component : kept) normal.append("/").append(component);
  // No components left means the root itself.
  return normal.empty() ? "/" : normal;
}

// Resolves a Base to an absolute folder. A set variable wins and is normalised; otherwise a folder
// under home is used. Example: with XDG_CACHE_HOME unset and home "/home/u", XdgCache gives
// "/home/u/.cache".
std::string base_folder(Base base, std::string_view home, const domain::ToolEnvironment& environment) {
  const auto variable_or = [&](std::string_view name, std::string_view fallback) {
    const auto value = environment.absolute_path(name);
    return value ? lexically_normal(*value) : domain::join_path(home, fallback);
  };
  // The tool's own variable, else its folder in a base folder.
  const auto variable_or_under = [&](std::string_view name, std::string_view under, std::string_view under_fallback,
                                     std::string_view relative) {
    if (const auto value = environment.absolute_path(name)) return lexically_normal(*value);
    return domain::join_path(variable_or(under, under_fallback), relative);
  };
  switch (base) {
    case Base::Home:
      return std::string(home);
    case Base::XdgCache:
      return variable_or("XDG_CACHE_HOME", ".cache");
    case Base::CargoHome:
      return variable_or("CARGO_HOME", ".cargo");
    case Base::GoModCache: {
      if (auto cache = environment.absolute_path("GOMODCACHE")) return lexically_normal(*cache);
      // Go uses the first entry of a GOPATH list.
      std::string go_path = environment.absolute_path("GOPATH").value_or(domain::join_path(home, "go"));
      // Keeps the text before the first ':'. Example: GOPATH "/a/go:/b/go" gives "/a/go", and the
      // result is "/a/go/pkg/mod". Without a ':', find returns npos and the whole value is kept.
      go_path = go_path.substr(0, go_path.find(':'));
      return domain::join_path(lexically_normal(go_path), "pkg/mod");
    }
    case Base::GoCache:
      if (auto cache = environment.absolute_path("GOCACHE")) return lexically_normal(*cache);
      // Without GOCACHE, this falls back to go-build under the XDG cache folder, which itself
      // falls back to home/.cache.
      return domain::join_path(variable_or("XDG_CACHE_HOME", ".cache"), "go-build");
    case Base::GradleHome:
      return variable_or("GRADLE_USER_HOME", ".gradle");
    case Base::NpmCache:
      return variable_or("npm_config_cache", ".npm");
    case Base::XdgData:
      return variable_or("XDG_DATA_HOME", ".local/share");
    case Base::PnpmHome:
      // PNPM_HOME wins. Otherwise the fallback is pnpm under the XDG data folder, whose own
      // fallback is home/.local/share.
      if (auto pnpm_home = environment.absolute_path("PNPM_HOME")) return lexically_normal(*pnpm_home);
      return domain::join_path(variable_or("XDG_DATA_HOME", ".local/share"), "pnpm");
    case Base::RustupHome:
      return variable_or("RUSTUP_HOME", ".rustup");
    case Base::PyenvRoot:
      return variable_or("PYENV_ROOT", ".pyenv");
    case Base::NvmDir:
      return variable_or("NVM_DIR", ".nvm");
    case Base::SdkmanDir:
      return variable_or("SDKMAN_DIR", ".sdkman");
    case Base::HfHome:
      return variable_or_under("HF_HOME", "XDG_CACHE_HOME", ".cache", "huggingface");
    case Base::TorchHome:
      return variable_or_under("TORCH_HOME", "XDG_CACHE_HOME", ".cache", "torch");
    case Base::CcacheDir:
      return variable_or_under("CCACHE_DIR", "XDG_CACHE_HOME", ".cache", "ccache");
    case Base::SccacheDir:
      return variable_or_under("SCCACHE_DIR", "XDG_CACHE_HOME", ".cache", "sccache");
    case Base::WorkonHome:
      return variable_or_under("WORKON_HOME", "XDG_DATA_HOME", ".local/share", "virtualenvs");
    case Base::CorepackHome:
      return variable_or_under("COREPACK_HOME", "XDG_CACHE_HOME", ".cache", "node/corepack");
    case Base::XcodeDerivedData:
      return domain::derived_data_folder(home);
  }
  // Reached only for a value outside the enumeration.
  return std::string(home);
}

}  // namespace

std::span<const KindRule> all_rules() { return rule_table(); }

std::span<const KindGroup> all_groups() { return kGroups; }

// Returns the first rule of that kind, or nullptr for an unknown kind.
const KindRule* find_rule(std::string_view kind) {
  const auto& table = rule_table();
  const auto found = std::ranges::find(table, kind, &KindRule::kind);
  return found == table.end() ? nullptr : &*found;
}

// These two categories are shared by many rules, so their items must name their kind. Every other
// category belongs to a single rule.
bool items_carry_kind(const KindRule& rule) {
  return rule.category == ScanCategory::BuildOutput || rule.category == ScanCategory::ToolCache;
}

// Returns nullptr for BuildOutput and ToolCache, since no single rule stands for those categories.
const KindRule* category_rule(domain::ScanCategory category) {
  const auto& table = rule_table();
  const auto found = std::ranges::find_if(
      table, [category](const KindRule& rule) { return rule.category == category && !items_carry_kind(rule); });
  return found == table.end() ? nullptr : &*found;
}

// A category-named rule wins. Otherwise the item's kind is looked up, and the rule is kept only if
// it can produce the item's category. Example: tagged-cache, a build-output rule with places, is
// accepted for a ToolCache item. An item without a kind whose category has no single rule yields
// nullptr.
const KindRule* rule_of_item(const domain::ScanItem& item) {
  if (const KindRule* rule = category_rule(item.category)) return rule;
  const KindRule* rule = item.kind ? find_rule(*item.kind) : nullptr;
  return rule && finds_category(*rule, item.category) ? rule : nullptr;
}

Selection Selection::all() {
  Selection selection;
  // All 64 bits for a full table: shifting by 64 would be undefined.
  const std::size_t rules = rule_table().size();
  // Example: with 60 rules this is (1 << 60) - 1, the low 60 bits set.
  selection.enabled_ = rules == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rules) - 1;
  return selection;
}

// Group names that no rule carries change nothing. Rules with an empty group keep their bit unless
// an empty name is listed.
Selection Selection::without_groups(std::span<const std::string> disabled_groups) {
  Selection selection = all();
  for (const KindRule& rule : rule_table()) {
    if (std::ranges::find(disabled_groups, rule.group) != disabled_groups.end()) {
      selection.enabled_ &= ~(std::uint64_t{1} << rule_index(rule));
    }
  }
  return selection;
}

// Shifts the rule's bit down to position 0 and tests it.
bool Selection::includes(const KindRule& rule) const { return (enabled_ >> rule_index(rule)) & 1U; }

// A DT_UNKNOWN type is resolved with stat_at. Anything that is neither a folder nor a regular file
// becomes Other, and a failed stat gives nullopt, which callers comparing against Folder treat as
// not a folder.
std::optional<EntryType> listed_entry_type(int dir_fd, const char* name, unsigned char d_type) {
  if (d_type == DT_UNKNOWN) {
    const auto st = posix::stat_at(dir_fd, name);
    if (!st) return std::nullopt;
    d_type = S_ISDIR(st->st_mode) ? DT_DIR : S_ISREG(st->st_mode) ? DT_REG : DT_LNK;
  }
  return d_type == DT_DIR ? EntryType::Folder : d_type == DT_REG ? EntryType::RegularFile : EntryType::Other;
}

// Tests the name against every marker pattern, so one name can set several bits. The bits
// accumulate across the calls made for one listing.
void note_marker(MarkerSet& markers, std::string_view name, EntryType type) {
  const MarkerIndex& index = marker_index();
  for (std::size_t i = 0; i < index.patterns.size(); ++i) {
    if (matches(index.patterns[i], name, type)) markers.bits |= std::uint64_t{1} << i;
  }
}

// The names the walk should stop at and hand to build_output_rules. Only build-output folder names
// are included.
bool is_build_output_name(std::string_view name) {
  return std::ranges::find(marker_index().folder_names, name) != marker_index().folder_names.end();
}

// Returns every selected build-output rule that names this folder and whose project markers were
// noted, in table order. Example: a folder target whose listing noted Cargo.toml yields cargo, and
// maven only if pom.xml was noted too. Rules without project markers, such as cmake for build,
// always pass this step.
std::vector<const KindRule*> build_output_rules(const MarkerSet& markers, std::string_view name,
                                                const Selection& selection) {
  const MarkerIndex& index = marker_index();
  std::vector<const KindRule*> rules;
  for (const KindRule& rule : rule_table()) {
    if (rule.category != ScanCategory::BuildOutput || !selection.includes(rule)) continue;
    if (std::ranges::find(rule.folder_names, name) == rule.folder_names.end()) continue;
    if (!project_markers_present(markers.bits, index.project_bits[rule_index(rule)], rule.needs_every_marker)) {
      continue;
    }
    rules.push_back(&rule);
  }
  return rules;
}

// Checks the marker at folder/marker-text with the marker's type. Example: cargo looks for
// "target/CACHEDIR.TAG" as a file, which is_entry hands to is_cache_tag, and meson looks for
// "build/meson-private" as a folder.
bool holds_inside_marker(int dir_fd, std::string_view folder, const KindRule& rule) {
  if (rule.inside_marker.empty()) return true;
  const MarkerPattern marker = parse_marker(rule.inside_marker);
  return is_entry(dir_fd, domain::join_path(folder, marker.text), marker.folder);
}

// An empty list accepts. Otherwise the folder is opened without following a link, and failure to
// open rejects.
bool holds_evidence(int dir_fd, std::string_view folder, std::span<const std::string_view> evidence) {
  if (evidence.empty()) return true;
  const posix::UniqueFd inner =
      posix::open_at(dir_fd, std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!inner) return false;
  return std::ranges::any_of(evidence, [&inner](std::string_view entry) { return holds_entry(inner.get(), entry); });
}

// The union mask answers most listings without walking the table. The rules returned are selected
// any_folder rules whose inside marker was noted, in table order.
std::vector<const KindRule*> any_folder_rules(const MarkerSet& markers, const Selection& selection) {
  const MarkerIndex& index = marker_index();
  std::vector<const KindRule*> rules;
  if ((markers.bits & index.inside_any_folder_bits) == 0) return rules;
  for (const KindRule& rule : rule_table()) {
    if (rule.any_folder && selection.includes(rule) && (markers.bits & index.inside_bit[rule_index(rule)]) != 0) {
      rules.push_back(&rule);
    }
  }
  return rules;
}

// A build-output rule with places also scans cache places, so it is reported for ToolCache as
// well.
bool finds_category(const KindRule& rule, domain::ScanCategory category) {
  return rule.category == category ||
         (category == ScanCategory::ToolCache && rule.category == ScanCategory::BuildOutput && !rule.places.empty());
}

// Without an inner path, the folder itself is the only result. Otherwise the inner path is
// expanded one component at a time: a literal must exist as a folder, and a "*" lists the folders
// found so far. Example: cmake-preset on "out" checks "out/build", then takes each subfolder, such
// as "out/build/debug". A level that finds nothing ends with an empty result.
std::vector<std::string> inner_folders(int dir_fd, std::string_view folder, const KindRule& rule) {
  std::vector<std::string> found;
  if (rule.inner.empty()) {
    found.emplace_back(folder);
    return found;
  }
  std::vector<std::string> level{std::string(folder)};
  for (const std::string_view component : domain::path_components(rule.inner)) {
    std::vector<std::string> next;
    for (const std::string& path : level) {
      if (component.find('*') == std::string_view::npos) {
        std::string inner = domain::join_path(path, component);
        if (is_entry(dir_fd, inner, /*folder=*/true)) next.push_back(std::move(inner));
        continue;
      }
      // A folder that cannot be opened, including one that is a link, contributes nothing to the
      // next level.
      const posix::UniqueFd listing =
          posix::open_at(dir_fd, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (!listing) continue;
      const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
      posix::list_directory(listing.get(), {buffer.get(), posix::kListingBufferBytes},
                            [&](const char* name, unsigned char type) {
                              if (!matches_glob(component, name)) return;
                              if (listed_entry_type(listing.get(), name, type) != EntryType::Folder) return;
                              next.push_back(domain::join_path(path, name));
                            });
    }
    level = std::move(next);
  }
  return level;
}

// Works backwards from the path's end: the inner components must match, and the component before
// them is the named folder. Example: angular-cache on "/p/.angular/cache" checks cache, finds
// .angular among the folder names, and returns "/p". cmake-preset on "/p/out/build/debug" also
// returns "/p".
std::optional<std::string> project_folder_of(const KindRule& rule, std::string_view path) {
  std::vector<std::string_view> components = domain::path_components(path);
  const std::vector<std::string_view> inner =
      rule.inner.empty() ? std::vector<std::string_view>{} : domain::path_components(rule.inner);
  // The root "/", the named folder and the inner components.
  if (components.size() < inner.size() + 2) return std::nullopt;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (!matches_glob(inner[inner.size() - 1 - i], components[components.size() - 1 - i])) return std::nullopt;
  }
  const std::string_view named = components[components.size() - 1 - inner.size()];
  if (!rule.any_folder && std::ranges::find(rule.folder_names, named) == rule.folder_names.end()) return std::nullopt;
  std::optional<std::string> project = std::string(path);
  // Takes inner.size() + 1 parents, one for each inner component plus the named folder itself.
  for (std::size_t up = 0; up <= inner.size() && project; ++up) project = domain::parent_path(*project);
  return project;
}

// An O_PATH descriptor is enough for the *at lookups. Suffix markers need a listing, which
// lists_match obtains by reopening. A rule without markers always passes, and a parent that cannot
// be opened fails.
bool has_project_markers(const std::string& parent, const KindRule& rule) {
  if (rule.markers.empty()) return true;
  const posix::UniqueFd folder = posix::open_path(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!folder) return false;
  const auto present = [&folder](std::string_view marker) {
    const MarkerPattern pattern = parse_marker(marker);
    return pattern.suffix ? lists_match(folder.get(), pattern) : is_entry(folder.get(), pattern.text, pattern.folder);
  };
  return rule.needs_every_marker ? std::ranges::all_of(rule.markers, present)
                                 : std::ranges::any_of(rule.markers, present);
}

// Example: rustup with RUSTUP_HOME unset and home "/home/u" gives path
// "/home/u/.rustup/toolchains" with depth 1.
std::vector<Place> cache_places(const KindRule& rule, std::string_view home,
                                const domain::ToolEnvironment& environment) {
  std::vector<Place> places;
  for (const CachePlace& place : rule.places) {
    std::string path = base_folder(place.base, home, environment);
    int depth = 0;
    for (const std::string_view component : domain::path_components(place.relative)) {
      // A "*" adds only depth and never enters the path, so it works only after every literal
      // component, as each entry in the table has it.
      if (component == "*") {
        ++depth;
      } else {
        path = domain::join_path(path, component);
      }
    }
    places.push_back({std::move(path), place.evidence, depth});
  }
  return places;
}

// With depth 0, the result is the place itself with empty matched text, and its existence is not
// checked. Each further level keeps only the listed folders, and folders that cannot be opened
// drop out.
std::vector<PlaceFolder> place_folders(const Place& place) {
  std::vector<PlaceFolder> level{{place.path, ""}};
  for (int depth = 0; depth < place.depth; ++depth) {
    std::vector<PlaceFolder> next;
    for (const PlaceFolder& folder : level) {
      // The place may be reached through a link, as the cache scan's places
      // are; what it lists is taken only as real folders.
      const int no_link = depth == 0 ? 0 : O_NOFOLLOW;
      const posix::UniqueFd listing = posix::open_path(folder.path, O_RDONLY | O_DIRECTORY | no_link | O_CLOEXEC);
      if (!listing) continue;
      const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
      posix::list_directory(listing.get(), {buffer.get(), posix::kListingBufferBytes},
                            [&](const char* name, unsigned char type) {
                              if (listed_entry_type(listing.get(), name, type) != EntryType::Folder) return;
                              // The names matched at each level, joined by single spaces, for
                              // example "java 21" at depth 2.
                              std::string matched = folder.matched.empty() ? name : folder.matched + " " + name;
                              next.push_back({domain::join_path(folder.path, name), std::move(matched)});
                            });
    }
    level = std::move(next);
  }
  // Sorting by path makes the order independent of the order in which the listing returned names.
  std::ranges::sort(level, {}, &PlaceFolder::path);
  return level;
}

// Strips depth components from the path and compares what remains with the place's path after
// canonicalize. Example: for "/home/u/.rustup/toolchains/stable" at depth 1, this compares
// "/home/u/.rustup/toolchains". A place that cannot be resolved, or a path too short, gives false.
bool is_place_folder(const Place& place, std::string_view path) {
  std::optional<std::string> top = std::string(path);
  for (int depth = 0; depth < place.depth && top; ++depth) top = domain::parent_path(*top);
  if (!top) return false;
  const auto resolved = posix::canonicalize(place.path);
  return resolved && domain::paths_equal(*resolved, *top);
}

std::string cache_item_name(const KindRule& rule, std::string_view matched) {
  std::string name(rule.cache_name);
  // Only the first "{}" is replaced. Example: "Rust toolchain {}" with matched text "stable" gives
  // "Rust toolchain stable", and a name without "{}" is returned as it is.
  if (const auto slot = name.find("{}"); slot != std::string::npos) name.replace(slot, 2, matched);
  return name;
}

}  // namespace quillbay::scanners::kinds
