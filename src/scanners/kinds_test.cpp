/*
 * Tests the kind table and the two scanners built on it: project_walk::scan_items over a fixture
 * tree holding one project of every build-output kind beside decoys, and caches::scan_tool_caches
 * over a temporary home folder. Each scan test builds files under a TempDir, runs the scanner with
 * a ProgressContext that reports to a RecordingSink, passing the cancel flag that is never set,
 * then compares each item's path relative to the root with the kind expected there. Table tests
 * walk all_rules() to check each row's completeness, and check that cache_places resolves
 * environment variables as each Base describes. The last test checks toml_section_name, which
 * reads a project's name from its manifest.
 */
#include "scanners/kinds.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "domain/item_id.h"
#include "posix/file_system.h"
#include "scanners/cache_tag.h"
#include "scanners/caches.h"
#include "scanners/manifest_names.h"
#include "scanners/project_walk.h"
#include "support/fixture_tree.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "walk/walk.h"

namespace quillbay::scanners {
namespace {

using testing::make_dirs;
using testing::TempDir;
using testing::write_file;

// The cancel flag handed to every scan and progress context in this file; nothing sets it, so each
// walk runs to its end.
std::atomic<bool> never{false};

// Relative item path to its kind ("node_modules" for a node_modules item).
using Found = std::map<std::string, std::string>;

// Cuts `root` and the following "/" from each path, so root + "/rust/target" keys as
// "rust/target". Items of the first release's kinds carry no kind, so value_or writes
// "node_modules" for them, the only such kind the expected maps list. Two items at one path would
// share a key, the later one overwriting the earlier.
Found found_under(const std::string& root, const ScannerOutput& output) {
  Found found;
  for (const domain::ScanItem& item : output.items) {
    found[item.path.substr(root.size() + 1)] = item.kind.value_or("node_modules");
  }
  return found;
}

// One project of every build-output kind, and beside each a decoy that
// looks like it but lacks what makes it one.
void build_every_kind(const std::string& root, const std::string& outside) {
  // Each helper takes a path relative to `root`. `file` writes the one byte "x", which holds no
  // cache-tag signature, so a CACHEDIR.TAG made with it is unsigned, as at scripts/.mypy_cache.
  const auto folder = [&](const std::string& relative) { make_dirs(root + "/" + relative); };
  const auto file = [&](const std::string& relative) { write_file(root + "/" + relative, "x"); };
  // The tag begins with the signature and then carries a comment line, so recognition must test
  // only the start of the file, not the whole of it.
  const auto tag = [&](const std::string& relative) {
    write_file(root + "/" + relative + "/CACHEDIR.TAG", std::string(kCacheTagSignature) + "\n# a comment\n");
  };

  // A real cargo project named rusty. Its decoys each lack one thing: a Cargo.toml, the tag inside
  // target, a real target folder, the exact folder name, or a manifest that is a regular file.
  testing::make_rust_project(root + "/rust", 100, "rusty");
  folder("rust-decoy/target");  // no Cargo.toml
  file("rust-untagged/Cargo.toml");
  folder("rust-untagged/target");  // no CACHEDIR.TAG
  file("rust-linked/Cargo.toml");
  testing::make_rust_project(outside + "/elsewhere", 100);
  // This target is a link to a real build output outside the root; markers and items are never
  // links, so nothing is offered here and the outside project is not reached.
  testing::make_symlink(outside + "/elsewhere/target", root + "/rust-linked/target");
  file("rust-case/Cargo.toml");
  // Folder names are compared exactly: Target is not claimed by the rule that names target.
  folder("rust-case/Target");
  testing::make_rust_project(root + "/rust-linked-manifest", 100);
  // The real manifest is replaced by a link to one outside, so the target with its tag sits beside
  // a Cargo.toml that is not a regular file; the project marker fails and nothing is found.
  std::filesystem::remove(root + "/rust-linked-manifest/Cargo.toml");
  testing::make_symlink(outside + "/elsewhere/Cargo.toml", root + "/rust-linked-manifest/Cargo.toml");

  // The gradle project yields two items, build and .gradle; gradle-decoy has build/classes but no
  // Gradle file, and gradle-scripts/build holds only a script, so evidence refuses it.
  file("gradle/build.gradle.kts");
  folder("gradle/build/classes");
  // The only entry in .gradle, so it alone satisfies what the rule asks inside that generic name.
  file("gradle/.gradle/file-system.probe");
  folder("gradle-decoy/build/classes");  // no Gradle file
  file("gradle-scripts/build.gradle");
  file("gradle-scripts/build/deploy.sh");  // a person's folder: nothing Gradle writes

  // Both folders sit beside a pom.xml; only classes/ inside the first tells them apart.
  file("maven/pom.xml");
  folder("maven/target/classes");
  file("maven-bare/pom.xml");
  folder("maven-bare/target");  // nothing Maven writes

  // Both folders are claimed whatever their name, by CMakeCache.txt as a regular file with
  // CMakeFiles/ beside it; the decoys below lack one or the other.
  file("cmake/build/CMakeCache.txt");
  folder("cmake/build/CMakeFiles");
  file("cmake/cmake-build-debug/CMakeCache.txt");
  folder("cmake/cmake-build-debug/CMakeFiles");
  // A CMakeLists.txt is a project's source, not the cache, so this build folder offers nothing.
  file("cmake-decoy/build/CMakeLists.txt");
  file("cmake-stray/build/CMakeCache.txt");  // an empty stray cache, no CMakeFiles
  folder("cmake-fifo/build/CMakeFiles");
  testing::make_dirs(root + "/cmake-fifo/build");
  // A named pipe is an entry of type Other, so it never counts as the inside marker, even with
  // CMakeFiles/ beside it.
  mkfifo((root + "/cmake-fifo/build/CMakeCache.txt").c_str(), 0644);
  folder("cmake-link/build/CMakeFiles");
  write_file(outside + "/CMakeCache.txt", "");
  // A link to a cache file outside the root is not a regular file, so cmake-link/build is refused.
  testing::make_symlink(outside + "/CMakeCache.txt", root + "/cmake-link/build/CMakeCache.txt");

  // These folders are created empty and are still expected as items, so these rules claim them on
  // the project marker and folder name alone.
  file("swift/Package.swift");
  folder("swift/.build");
  file("zig/build.zig");
  folder("zig/zig-out");
  folder("zig/.zig-cache");
  file("stack/stack.yaml");
  folder("stack/.stack-work");
  file("cabal/app.cabal");
  folder("cabal/dist-newstyle");
  // A file named only ".cabal" does not match a "*.cabal" marker: text must come before the
  // suffix, so cabal-decoy/dist-newstyle is refused.
  file("cabal-decoy/.cabal");  // only a suffix, no name before it
  folder("cabal-decoy/dist-newstyle");
  file("mix/mix.exs");
  folder("mix/_build");
  folder("mix/deps");
  file("dart/pubspec.yaml");
  file("dart/.dart_tool/package_config.json");

  // dotnet/bin holds Debug/ and dotnet/obj holds project.assets.json; dotnet-hand/bin holds only a
  // script and is refused, though a .csproj sits beside it.
  file("dotnet/App.csproj");
  folder("dotnet/bin/Debug");
  file("dotnet/obj/project.assets.json");
  file("dotnet-hand/App.csproj");
  file("dotnet-hand/bin/run.sh");             // a person's scripts folder
  // This project lies below dotnet/bin; the expected map has no item under it.
  file("dotnet/bin/Debug/inner/Cargo.toml");  // inside a build output: never looked at
  folder("dotnet/bin/Debug/inner/target");
  folder("dotnet-decoy/bin");  // beside no project file

  // make_js_project gives web the project whose node_modules the walk finds; .next beside it is
  // claimed as js-framework, while web-decoy/.next has no package.json beside it.
  testing::make_js_project(root + "/web", 100);
  folder("web/.next/cache");
  folder("web-decoy/.next");  // no package.json

  file("py/pyproject.toml");
  // Overwrites the manifest just made: two sections each holding a name, [tool.x] first and
  // [project] second.
  write_file(root + "/py/pyproject.toml", "[tool.x]\nname = \"no\"\n[project]\nname = \"pyapp\"\n");
  file("py/.venv/pyvenv.cfg");
  folder("py/.venv/lib/python3.11/site-packages");
  folder("py/.mypy_cache");
  file("tools/myenv/pyvenv.cfg");
  folder("tools/myenv/lib/python3.12/site-packages");
  file("stray/pyvenv.cfg");                                  // no packages folder: not an environment
  folder("tools/myenv/lib/site-packages/pkg/node_modules");  // inside a venv: never looked at
  file("tools/myenv/lib/site-packages/pkg/package.json");
  folder("py-decoy/.venv");  // no pyvenv.cfg
  folder("py-decoy/.tox");   // no Python project file

  // unity-decoy has Assets/ but no ProjectSettings/, and its Library is refused; folder markers
  // end in "/" and must be real folders.
  file("godot/project.godot");
  folder("godot/.godot");
  folder("unity/Assets");
  folder("unity/ProjectSettings");
  folder("unity/Library");
  folder("unity/Temp");
  folder("unity-decoy/Assets");
  folder("unity-decoy/Library");  // no ProjectSettings
  file("tf/main.tf");
  folder("tf/.terraform");

  // Meson: its build folder holds meson-private/ and what meson setup
  // writes beside it; a folder with only the name of its private folder
  // is a person's.
  folder("meson/build/meson-private");
  // build is claimed with build.ninja beside meson-private/, builddir with meson-info/;
  // meson-decoy has a regular file where the folder belongs, and meson-bare has the private folder
  // alone.
  file("meson/build/build.ninja");
  folder("meson/builddir/meson-private");
  folder("meson/builddir/meson-info");
  file("meson-decoy/builddir/meson-private");  // a file of the name
  folder("meson-bare/build/meson-private");    // nothing else meson writes

  // CMake presets' trees: each out/build/<preset> that CMake configured.
  for (const char* preset : {"dev", "release"}) {
    // Each configured preset tree is its own cmake-preset item; out, out/build and out/install/dev
    // are never items, and each tree under build/ still needs the cache and CMakeFiles/.
    file(std::string("presets/out/build/") + preset + "/CMakeCache.txt");
    folder(std::string("presets/out/build/") + preset + "/CMakeFiles");
  }
  folder("presets/out/build/notes");                 // no cache: a person's folder
  folder("presets/out/install/dev/lib");             // installed files are not a build tree
  file("presets-stray/out/build/x/CMakeCache.txt");  // no CMakeFiles

  file("ng/angular.json");
  folder("ng/.angular/cache/17.3.0/babel-webpack");
  folder("ng-decoy/.angular/cache");  // no angular.json

  // Python tools' caches tag themselves, in any project.
  tag("scripts/.pytest_cache");
  tag("scripts/.ruff_cache");
  file("scripts/.mypy_cache/CACHEDIR.TAG");  // no signature: anyone could write the name

  // Python's bytecode: one item for the project, whatever the depth.
  file("pyb/pyproject.toml");
  file("pyb/pkg/mod.py");
  file("pyb/pkg/__pycache__/mod.cpython-311.pyc");
  file("pyb/pkg/sub/x.py");
  file("pyb/pkg/sub/__pycache__/x.cpython-311.pyc");
  // Decoys: an empty __pycache__ beside a source file, and a .pyc whose source file is absent.
  file("pyb-decoy/y.py");
  folder("pyb-decoy/__pycache__");                  // no bytecode in it
  file("pyb-stale/__pycache__/z.cpython-311.pyc");  // no source beside it

  // Tagged caches: under the scan folder, by their own statement.
  tag("misc/thumbnails");
  // app holds package.json, but the tag is in its subfolder .cache, not in the project folder
  // itself, so it still counts.
  tag("app/.cache");
  file("app/package.json");
  write_file(root + "/misc/fake/CACHEDIR.TAG", "Signature: 0000\n");
  make_dirs(root + "/misc/linked");
  write_file(outside + "/CACHEDIR.TAG", std::string(kCacheTagSignature));
  testing::make_symlink(outside + "/CACHEDIR.TAG", root + "/misc/linked/CACHEDIR.TAG");
  make_dirs(root + "/misc/piped");
  mkfifo((root + "/misc/piped/CACHEDIR.TAG").c_str(), 0644);
  tag("misc/tagged-project");  // a tag in a project's own folder offers nothing
  file("misc/tagged-project/meson.build");
  // A signed tag in a folder holding .git/ offers nothing, like the tagged meson project above.
  tag("misc/tagged-repo");
  folder("misc/tagged-repo/.git");

  // A project nested in another project's sources keeps its own item.
  testing::make_rust_project(root + "/outer/crates/inner", 100, "inner");
  file("outer/Cargo.toml");
}

// Expects exactly the listed items, so any decoy that slipped through would show up as an extra
// entry.
TEST(ProjectWalkKinds, FindsEveryKindAndNoDecoy) {
  TempDir dir;
  const std::string root = dir / "root";
  build_every_kind(root, dir / "outside");
  testing::RecordingSink sink;
  ProgressContext progress(1, sink, never);
  const ScannerOutput output = project_walk::scan_items(root, never, progress);

  const Found expected = {
      {"rust/target", "cargo"},
      {"gradle/build", "gradle"},
      {"gradle/.gradle", "gradle"},
      {"maven/target", "maven"},
      {"cmake/build", "cmake"},
      {"cmake/cmake-build-debug", "cmake"},
      {"swift/.build", "swiftpm"},
      {"zig/zig-out", "zig"},
      {"zig/.zig-cache", "zig"},
      {"stack/.stack-work", "stack"},
      {"cabal/dist-newstyle", "cabal"},
      {"mix/_build", "mix"},
      {"mix/deps", "mix"},
      {"dart/.dart_tool", "dart"},
      {"dotnet/bin", "dotnet"},
      {"dotnet/obj", "dotnet"},
      {"web/node_modules", "node_modules"},
      {"web/.next", "js-framework"},
      {"py/.venv", "python-venv"},
      {"py/.mypy_cache", "python-tool"},
      {"tools/myenv", "python-venv"},
      {"godot/.godot", "godot"},
      {"unity/Library", "unity"},
      {"unity/Temp", "unity"},
      {"tf/.terraform", "terraform"},
      {"outer/crates/inner/target", "cargo"},
      {"meson/build", "meson"},
      {"meson/builddir", "meson"},
      {"presets/out/build/dev", "cmake-preset"},
      {"presets/out/build/release", "cmake-preset"},
      {"ng/.angular/cache", "angular-cache"},
      {"pyb", "python-bytecode"},
      {"scripts/.pytest_cache", "python-cache"},
      {"scripts/.ruff_cache", "python-cache"},
      {"misc/thumbnails", "tagged-cache"},
      {"app/.cache", "tagged-cache"},
  };
  EXPECT_EQ(found_under(root, output), expected);
  // One progress event per item: the expected map has 36 entries, so the sink must hold 36 events.
  EXPECT_EQ(sink.progress().size(), expected.size());
  // A new build-output row is done once it has its project here.
  std::set<std::string> fixture_kinds;
  for (const auto& [path, kind] : expected) fixture_kinds.insert(kind);
  // Each BuildOutput row's kind must be among the fixture's expected kinds, so a row added to the
  // table without a project in build_every_kind fails here.
  for (const kinds::KindRule& rule : kinds::all_rules()) {
    if (rule.category == domain::ScanCategory::BuildOutput) {
      EXPECT_TRUE(fixture_kinds.contains(std::string(rule.kind))) << rule.kind << " has no project in build_every_kind";
    }
  }
}

TEST(ProjectWalkKinds, BuildsTheBuildOutputItem) {
  TempDir dir;
  const std::string root = dir / "root";
  const std::string target = testing::make_rust_project(root + "/app", 30000, "rusty");
  const std::string venv = root + "/tool/.venv";
  write_file(venv + "/pyvenv.cfg", "home = /usr/bin\n");
  testing::make_dirs(venv + "/lib/python3.11/site-packages");
  // Rebuilt recently inside a folder made long ago: the contents tell.
  testing::set_mtime(target + "/CACHEDIR.TAG", 1600000000, 0);
  testing::set_mtime(target + "/data.bin", 1700000000, 5000000);
  testing::set_mtime(target, 1500000000, 0);

  testing::RecordingSink sink;
  ProgressContext progress(3, sink, never);
  const ScannerOutput output = project_walk::scan_items(root, never, progress);
  ASSERT_EQ(output.items.size(), 2u);
  // The walk's output order is not relied on; each item is picked out by its path.
  const auto& rust = output.items[0].path == target ? output.items[0] : output.items[1];
  const auto& python = output.items[0].path == target ? output.items[1] : output.items[0];

  const auto identity = posix::dir_identity(target);
  ASSERT_TRUE(identity);
  EXPECT_EQ(rust.id, domain::item_id(domain::ScanCategory::BuildOutput, target));
  // The name comes from the manifest, which make_rust_project was given as "rusty".
  EXPECT_EQ(rust.name, "rusty");
  EXPECT_EQ(rust.category, domain::ScanCategory::BuildOutput);
  EXPECT_EQ(rust.project_path, root + "/app");
  // The size equals a full walk of target, and exceeding 30000 shows that the project's payload is
  // counted.
  EXPECT_EQ(rust.size_bytes, walk::dir_size(target, never).bytes);
  EXPECT_GT(rust.size_bytes, 30000u);
  EXPECT_EQ(rust.last_modified_ms, 1700000000005u);
  EXPECT_EQ(rust.safety, domain::SafetyLevel::SafeToRegenerate);
  EXPECT_TRUE(rust.eligible && rust.cleanup_supported);
  EXPECT_EQ(domain::recorded_identity(rust), identity);
  EXPECT_EQ(rust.kind, "cargo");
  EXPECT_EQ(rust.has_lockfile, std::nullopt);

  EXPECT_EQ(python.name, "tool");  // no manifest: the project folder's name
  EXPECT_EQ(python.project_path, root + "/tool");
  // python-venv is not the table's default SafeToRegenerate.
  EXPECT_EQ(python.safety, domain::SafetyLevel::ReviewRecommended);
  EXPECT_EQ(python.kind, "python-venv");

  const auto json = domain::to_json(rust);
  ASSERT_TRUE(json);
  // JSON names the category in camelCase and keeps the kind as a plain string.
  EXPECT_EQ(json->at("category"), "buildOutput");
  EXPECT_EQ(json->at("kind"), "cargo");
  // The walk reports its phases in an order that ends with the JavaScript one.
  EXPECT_EQ(sink.progress().back().at("phase"), "Scanning JavaScript projects");
}

TEST(ProjectWalkKinds, ATurnedOffGroupIsNotLookedFor) {
  TempDir dir;
  const std::string root = dir / "root";
  testing::make_rust_project(root + "/app", 100);
  write_file(root + "/app/.venv/pyvenv.cfg", "");
  testing::make_dirs(root + "/app/.venv/lib/python3.12/site-packages");
  testing::make_js_project(root + "/web", 100);
  testing::RecordingSink sink;
  ProgressContext progress(1, sink, never);
  // rust and js are turned off: the cargo target is skipped, while the venv, whose group is not in
  // the list, and node_modules, which has no group, are still found.
  const std::vector<std::string> off = {"rust", "js"};
  const ScannerOutput output = project_walk::scan_items(root, never, progress, kinds::Selection::without_groups(off));
  // node_modules is not a group's kind: it is always looked for.
  EXPECT_EQ(found_under(root, output), (Found{{"app/.venv", "python-venv"}, {"web/node_modules", "node_modules"}}));
}

TEST(KindTable, EveryRowIsComplete) {
  std::set<std::string_view> kinds;
  for (const kinds::KindRule& rule : kinds::all_rules()) {
    SCOPED_TRACE(rule.kind);
    // insert returns false for a second row of the same kind. find_rule must return the row
    // itself, compared by address, not another row of that name.
    EXPECT_TRUE(kinds.insert(rule.kind).second) << "kinds are unique";
    EXPECT_EQ(kinds::find_rule(rule.kind), &rule);
    // The first release's kinds are named by their category and always looked for.
    EXPECT_EQ(rule.group.empty(), !kinds::items_carry_kind(rule));
    if (!kinds::items_carry_kind(rule)) {
      EXPECT_EQ(kinds::category_rule(rule.category), &rule);
    }
    EXPECT_FALSE(rule.explanation.empty());
    // The hint is empty exactly when the row is never moved, and the branches below allow that
    // only for the XcodeArchives category.
    EXPECT_EQ(rule.regenerate_hint.empty(), !rule.movable) << "only what is never moved cannot come back";
    EXPECT_FALSE(rule.title.empty()) << "the page's card needs a title";
    EXPECT_FALSE(rule.subtitle.empty());
    if (rule.category == domain::ScanCategory::BuildOutput || rule.category == domain::ScanCategory::NodeModules) {
      EXPECT_FALSE(rule.folder_names.empty());
      EXPECT_FALSE(rule.misshapen.empty()) << "the re-check's refusal";
      // A name people also give their own folders needs proof from inside.
      for (const std::string_view generic : {"build", "out", "bin", "obj", "target", "dist", ".gradle"}) {
        if (std::ranges::find(rule.folder_names, generic) != rule.folder_names.end()) {
          EXPECT_TRUE(!rule.inside_marker.empty() || !rule.evidence.empty()) << generic;
        }
      }
      // Without a project marker, only the file inside can tell it apart.
      EXPECT_TRUE(!rule.markers.empty() || !rule.inside_marker.empty());
    } else if (rule.movable) {
      // Any other movable row is a place kind and needs at least one place; a row never moved can
      // only be archives.
      EXPECT_TRUE(rule.category == domain::ScanCategory::ToolCache ||
                  rule.category == domain::ScanCategory::XcodeDerivedData);
      EXPECT_FALSE(rule.places.empty());
    } else {
      EXPECT_EQ(rule.category, domain::ScanCategory::XcodeArchives);
    }
    if (!rule.places.empty()) {
      EXPECT_FALSE(rule.misplaced.empty()) << "the re-check's refusal";
    }
    for (const kinds::CachePlace& place : rule.places) {
      // A place an environment variable can move, or one standing for
      // every folder there, must prove it is the tool's; every folder in
      // Xcode's DerivedData is Xcode's.
      EXPECT_TRUE((place.base == kinds::Base::Home && !place.relative.ends_with('*')) ||
                  place.base == kinds::Base::XcodeDerivedData || !place.evidence.empty())
          << place.relative;
    }
    // This includes a build-output row with places, since finds_category also answers ToolCache
    // for it.
    if (kinds::finds_category(rule, domain::ScanCategory::ToolCache)) {
      EXPECT_FALSE(rule.cache_name.empty());
      EXPECT_NE(rule.safety, domain::SafetyLevel::SafeToRegenerate) << "the automatic selection never takes a cache";
    }
  }
  EXPECT_EQ(kinds::find_rule("no-such-kind"), nullptr);
}

TEST(KindTable, CachePlacesHonourTheToolsVariables) {
  struct Case {
    std::string kind;
    std::map<std::string, std::string, std::less<>> variables;
    std::vector<std::string> places;
  };
  // Each case resolves one kind against home "/h", listing its places in the rule's order. With
  // GOPATH "/g1:/g2" only the first entry is used; a relative XDG_CACHE_HOME and GOCACHE "off"
  // fall back to the defaults; "/h/.." normalises to "/" and "/g/../p/" to "/p". maven-cache and
  // bazel-cache stay under home whatever XDG_CACHE_HOME says.
  const std::vector<Case> cases = {
      {"pip-cache", {}, {"/h/.cache/pip"}},
      {"pip-cache", {{"XDG_CACHE_HOME", "/x"}}, {"/x/pip"}},
      {"pip-cache", {{"XDG_CACHE_HOME", "relative"}}, {"/h/.cache/pip"}},
      {"cargo-cache", {{"CARGO_HOME", "/c"}}, {"/c/registry", "/c/git"}},
      {"go-cache", {}, {"/h/.cache/go-build", "/h/go/pkg/mod"}},
      {"go-cache", {{"GOPATH", "/g1:/g2"}}, {"/h/.cache/go-build", "/g1/pkg/mod"}},
      {"go-cache", {{"GOPATH", "/g1"}, {"GOMODCACHE", "/m"}}, {"/h/.cache/go-build", "/m"}},
      {"go-cache", {{"XDG_CACHE_HOME", "/x"}}, {"/x/go-build", "/h/go/pkg/mod"}},
      {"go-cache", {{"XDG_CACHE_HOME", "/x"}, {"GOCACHE", "/gc"}}, {"/gc", "/h/go/pkg/mod"}},
      {"go-cache", {{"GOCACHE", "off"}}, {"/h/.cache/go-build", "/h/go/pkg/mod"}},
      {"gradle-cache", {{"GRADLE_USER_HOME", "/gr"}}, {"/gr/caches", "/gr/wrapper/dists"}},
      {"npm-cache", {}, {"/h/.npm/_cacache"}},
      {"npm-cache", {{"npm_config_cache", "/n"}}, {"/n/_cacache"}},
      {"pnpm-store", {}, {"/h/.local/share/pnpm/store"}},
      {"pnpm-store", {{"XDG_DATA_HOME", "/d"}}, {"/d/pnpm/store"}},
      {"pnpm-store", {{"XDG_DATA_HOME", "/d"}, {"PNPM_HOME", "/p"}}, {"/p/store"}},
      {"yarn-cache", {{"XDG_CACHE_HOME", "/x"}}, {"/x/yarn", "/h/.yarn/berry/cache"}},
      {"maven-cache", {{"XDG_CACHE_HOME", "/x"}}, {"/h/.m2/repository"}},
      // Taken lexically: a trailing "/" would make a link count as its folder.
      {"go-cache", {{"GOCACHE", "/h/link/"}, {"GOMODCACHE", "//m/./n/"}}, {"/h/link", "/m/n"}},
      {"go-cache", {{"GOCACHE", "/h/.."}, {"GOPATH", "/g/../p/:/q"}}, {"/", "/p/pkg/mod"}},
      {"cargo-cache", {{"CARGO_HOME", "/c//"}}, {"/c/registry", "/c/git"}},
      {"huggingface-cache", {}, {"/h/.cache/huggingface/hub", "/h/.cache/huggingface/datasets"}},
      {"huggingface-cache", {{"XDG_CACHE_HOME", "/x"}}, {"/x/huggingface/hub", "/x/huggingface/datasets"}},
      {"huggingface-cache", {{"XDG_CACHE_HOME", "/x"}, {"HF_HOME", "/hf/"}}, {"/hf/hub", "/hf/datasets"}},
      {"torch-cache", {}, {"/h/.cache/torch"}},
      {"torch-cache", {{"TORCH_HOME", "/t"}}, {"/t"}},
      {"ccache", {}, {"/h/.cache/ccache", "/h/.ccache"}},
      {"ccache", {{"CCACHE_DIR", "/cc"}}, {"/cc", "/h/.ccache"}},
      {"sccache", {{"XDG_CACHE_HOME", "/x"}}, {"/x/sccache"}},
      {"sccache", {{"SCCACHE_DIR", "/s"}}, {"/s"}},
      {"bazel-cache", {{"XDG_CACHE_HOME", "/x"}}, {"/h/.cache/bazel"}},
      {"pipenv-envs", {}, {"/h/.local/share/virtualenvs"}},
      {"pipenv-envs", {{"XDG_DATA_HOME", "/d"}}, {"/d/virtualenvs"}},
      {"pipenv-envs", {{"WORKON_HOME", "/w"}}, {"/w"}},
      {"npx-cache", {{"npm_config_cache", "/n"}}, {"/n/_npx"}},
      {"pnpm-cache", {}, {"/h/.cache/pnpm"}},
      {"corepack-cache", {}, {"/h/.cache/node/corepack"}},
      {"corepack-cache", {{"COREPACK_HOME", "/cp"}}, {"/cp"}},
      {"tagged-cache", {{"XDG_CACHE_HOME", "/x"}}, {"/x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto* rule = kinds::find_rule(c.kind);
    ASSERT_NE(rule, nullptr);
    std::vector<std::string> places;
    // Only the path of each place is compared; evidence and depth are not checked here.
    for (const auto& place : kinds::cache_places(*rule, "/h", domain::ToolEnvironment{c.variables})) {
      places.push_back(place.path);
    }
    EXPECT_EQ(places, c.places);
  }
}

// dir is declared before home because members are initialised in declaration order and home is
// computed from dir. The sink is shared, so events from several scans in one test add up.
class ToolCacheScan : public ::testing::Test {
 protected:
  ScannerOutput scan(const domain::ToolEnvironment& environment = {},
                     const kinds::Selection& selection = kinds::Selection::all()) {
    // A fresh ProgressContext for each call, over the same sink.
    ProgressContext progress(2, sink, never);
    return caches::scan_tool_caches(home, environment, selection, never, progress);
  }

  TempDir dir;
  const std::string home = dir / "home";
  testing::RecordingSink sink;
};

TEST_F(ToolCacheScan, FindsRealCachesAtTheirPlacesOnly) {
  testing::make_tool_cache(home + "/.npm/_cacache", 100, "index-v5/");
  testing::make_tool_cache(home + "/.cache/pip", 100, "http-v2/");
  testing::make_tool_cache(home + "/.cargo/registry", 100, "index/");
  // This folder holds files but nothing tool-specific, yet it is expected: a Home place without a
  // wildcard needs no evidence.
  testing::make_filled_folder(home + "/.m2/repository", 100);
  testing::make_filled_folder(home + "/.cargo/git", 100);  // nothing Cargo keeps there
  testing::make_tool_cache(dir / "elsewhere/uv", 100, "CACHEDIR.TAG");
  testing::make_symlink(dir / "elsewhere/uv", home + "/.cache/uv");  // a link is not an item
  // A regular file where a cache folder might be offers nothing.
  write_file(home + "/.cache/pypoetry", "a file, not a folder");
  testing::make_filled_folder(home + "/.cache/pip-old", 100);  // not a place of any tool

  const ScannerOutput output = scan();
  Found found;
  for (const auto& item : output.items) found[item.path.substr(home.size() + 1)] = item.kind.value_or("");
  EXPECT_EQ(found, (Found{{".npm/_cacache", "npm-cache"},
                          {".cache/pip", "pip-cache"},
                          {".cargo/registry", "cargo-cache"},
                          {".m2/repository", "maven-cache"}}));
  for (const auto& item : output.items) {
    EXPECT_EQ(item.category, domain::ScanCategory::ToolCache);
    EXPECT_EQ(item.safety, domain::SafetyLevel::ReviewRecommended);
    EXPECT_FALSE(item.project_path);
    EXPECT_TRUE(item.eligible);
  }
  const auto events = sink.progress();
  // Four items, four events; the last reports the tool-cache phase with all four items discovered.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.back().at("phase"), "Scanning tool caches");
  EXPECT_EQ(events.back().at("itemsDiscovered"), 4);
}

TEST_F(ToolCacheScan, FollowsTheEnvironmentAndTheSelection) {
  testing::make_tool_cache(home + "/.cache/pip", 100, "http/");
  testing::make_tool_cache(dir / "xdg/pip", 100, "wheels/");
  testing::make_tool_cache(dir / "cargo/git", 100, "checkouts/");
  // XDG_CACHE_HOME moves pip's place, so ~/.cache/pip is no longer looked at; CARGO_HOME moves
  // cargo's place, whose git/ holds checkouts/.
  const domain::ToolEnvironment environment{{{"XDG_CACHE_HOME", dir / "xdg"}, {"CARGO_HOME", dir / "cargo"}}};
  std::set<std::string> paths;
  for (const auto& item : scan(environment).items) paths.insert(item.path);
  EXPECT_EQ(paths, (std::set<std::string>{dir / "xdg/pip", dir / "cargo/git"}));

  // With python off, only the cargo cache remains.
  const std::vector<std::string> off = {"python"};
  const auto without_python = scan(environment, kinds::Selection::without_groups(off));
  ASSERT_EQ(without_python.items.size(), 1u);
  EXPECT_EQ(without_python.items[0].kind, "cargo-cache");
}

TEST_F(ToolCacheScan, MeasuresThePnpmStoreByWhatMovingItFrees) {
  const std::string store = home + "/.local/share/pnpm/store";
  testing::write_file_of_size(store + "/v3/own.bin", 40000);
  testing::write_file_of_size(store + "/v3/shared.bin", 80000);
  // shared.bin has a second link outside the store, so moving the store frees little more than
  // own.bin: the size is exclusive_dir_bytes, at least 40000 and below the full walk, which
  // exceeds 120000.
  testing::make_hard_link(store + "/v3/shared.bin", dir / "project-copy.bin");

  const ScannerOutput output = scan();
  ASSERT_EQ(output.items.size(), 1u);
  EXPECT_EQ(output.items[0].kind, "pnpm-store");
  EXPECT_EQ(output.items[0].size_bytes, walk::exclusive_dir_bytes(store, never));
  EXPECT_LT(output.items[0].size_bytes, walk::dir_size(store, never).bytes);
  EXPECT_GE(output.items[0].size_bytes, 40000u);
}

// Each cache kind at its place with what its tool keeps there, and beside
// it (in a second home) the same folder without it.
TEST_F(ToolCacheScan, EveryCacheKindAndItsDecoy) {
  struct Case {
    std::string kind;
    std::string relative;  // below the home folder
    std::string layout;    // what the tool keeps there
  };
  const std::vector<Case> cases = {
      {"huggingface-cache", ".cache/huggingface/hub", "models--gpt2/"},
      {"huggingface-cache", ".cache/huggingface/datasets", "downloads/"},
      {"torch-cache", ".cache/torch", "hub/"},
      {"ccache", ".cache/ccache", "a/stats"},
      {"ccache", ".ccache", "0/CACHEDIR.TAG"},
      {"sccache", ".cache/sccache", "e/"},
      {"bazel-cache", ".cache/bazel", "_bazel_me/"},
      {"conda-pkgs", "miniconda3/pkgs", "urls.txt"},
      {"conda-pkgs", ".conda/pkgs", "numpy-1.26-py311/info/index.json"},
      {"pipenv-envs", ".local/share/virtualenvs", "app-Xy12/pyvenv.cfg"},
      {"npx-cache", ".npm/_npx", "0a1b2c/package.json"},
      {"pnpm-cache", ".cache/pnpm", "metadata-v1.3/"},
      {"corepack-cache", ".cache/node/corepack", "v1/"},
      {"tagged-cache", ".cache/thumbnails", "CACHEDIR.TAG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " at " + c.relative);
    // A fresh TempDir per case, so one case's caches never reach another case's scan.
    TempDir homes;
    const std::string real = homes / "real";
    const std::string decoy = homes / "decoy";
    testing::make_tool_cache(real + "/" + c.relative, 100, c.layout);
    testing::make_filled_folder(decoy + "/" + c.relative, 100);
    ProgressContext progress(2, sink, never);
    const ScannerOutput found = caches::scan_tool_caches(real, {}, kinds::Selection::all(), never, progress);
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(found.items[0].path, real + "/" + c.relative);
    EXPECT_EQ(found.items[0].kind, c.kind);
    EXPECT_EQ(found.items[0].category, domain::ScanCategory::ToolCache);
    EXPECT_NE(found.items[0].safety, domain::SafetyLevel::SafeToRegenerate);
    // The decoy home holds the same folder without the tool's entry and must give no item at all,
    // not even a tagged-cache one.
    EXPECT_TRUE(caches::scan_tool_caches(decoy, {}, kinds::Selection::all(), never, progress).items.empty());
  }
}

// In the cache folder, a tagged folder is a "tagged-cache" item unless it
// is a place of a tool Quillbay knows, which names it; a tag without the
// signature, a linked folder and a tagged project are none.
TEST_F(ToolCacheScan, TaggedFoldersInTheCacheFolder) {
  testing::make_tool_cache(home + "/.cache/fontconfig", 100, "CACHEDIR.TAG");
  testing::make_tool_cache(home + "/.cache/uv", 100, "CACHEDIR.TAG");
  // ccache's place holds both a tag and f/stats; its own rule names it, and it is not also a
  // tagged-cache item.
  testing::make_tool_cache(home + "/.cache/ccache", 100, "CACHEDIR.TAG");
  testing::make_tool_cache(home + "/.cache/ccache", 100, "f/stats");
  write_file(home + "/.cache/notes/CACHEDIR.TAG", "just a name\n");
  testing::make_tool_cache(dir / "elsewhere", 100, "CACHEDIR.TAG");
  testing::make_symlink(dir / "elsewhere", home + "/.cache/linked");
  testing::make_tool_cache(home + "/.cache/project", 100, "CACHEDIR.TAG");
  // pyproject.toml makes the tagged folder a project; it is counted once in unreadable, not
  // offered.
  write_file(home + "/.cache/project/pyproject.toml", "");

  const ScannerOutput output = scan();
  std::map<std::string, std::pair<std::string, std::string>> found;
  for (const auto& item : output.items) {
    found[item.path.substr(home.size() + 1)] = {item.kind.value_or(""), item.name};
  }
  EXPECT_EQ(found, (std::map<std::string, std::pair<std::string, std::string>>{
                       {".cache/fontconfig", {"tagged-cache", "fontconfig cache"}},
                       {".cache/uv", {"uv-cache", "uv cache"}},
                       {".cache/ccache", {"ccache", "ccache"}}}));
  EXPECT_EQ(output.unreadable, 1u) << "the tagged project is reported, not offered";

  const std::vector<std::string> off = {"tagged"};
  const auto without_tags = scan({}, kinds::Selection::without_groups(off));
  // With tagged off, the fontconfig item goes, while uv and ccache, named by their own rules,
  // stay: 2 items.
  EXPECT_EQ(without_tags.items.size(), 2u);
}

// toml_section_name reads `name` only directly inside the named section. A name before any header,
// under [workspace] or in [package.metadata] is ignored; a quoted value with an escape, or with
// only spaces, gives nothing. Single quotes and a trailing comment are accepted, and a key that
// only begins with name, such as namespace, is skipped.
TEST(ManifestNames, ReadsThePlainNameOfItsSection) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"[package]\nname = \"app\"\n", "app"},
      {"[workspace]\nname = \"ws\"\n[package]\nversion = \"1\"\nname='lit' # comment\n", "lit"},
      {"name = \"top\"\n[package]\nversion = \"1\"\n", std::nullopt},
      {"[package]\nname = \"a\\\"b\"\n", std::nullopt},
      {"[package]\nname = \"  \"\n", std::nullopt},
      {"[package]\nnamespace = \"x\"\nname = \"real\"\n", "real"},
      {"[package.metadata]\nname = \"meta\"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toml_section_name(c.text, "package"), c.name);
  }
}

}  // namespace
}  // namespace quillbay::scanners
