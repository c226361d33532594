// Re-checking build outputs and tool caches before they are moved.
#include <gtest/gtest.h>

#include <filesystem>

#include "domain/paths.h"
#include "reclaim/validate.h"
#include "scanners/cache_tag.h"
#include "scanners/source_tree.h"
#include "support/fixture_tree.h"
#include "support/validate_fixture.h"

namespace quillbay::reclaim {
namespace {

using domain::ScanCategory;
using domain::ScanItem;

// Tests validate_target through the fixture's refusal helper, which gives "accepted" on success
// and the refusal message otherwise. root, home, dir, roots and tools are fixture state that the
// cases change.
class ValidateKindsTest : public testing::ValidateFixture {
 protected:
  // An item of `kind` as the scan records it, with the folder's identity now.
  static ScanItem item(ScanCategory category, std::string_view kind, const std::string& path) {
    ScanItem scanned = scanned_item(category, path);
    scanned.kind = std::string(kind);
    // Build outputs get their parent as project_path, so is_protected also refuses the project
    // folder itself.
    if (category == ScanCategory::BuildOutput) scanned.project_path = domain::parent_path(path);
    return scanned;
  }

  // The build output of `kind` in `project`'s `folder`, after making the
  // project's `entries`: a name ending in "/" is a folder, any other a
  // file.
  static ScanItem build_output(std::string_view kind, const std::string& project, const std::string& folder,
                               std::initializer_list<std::string_view> entries) {
    for (const std::string_view entry : entries) {
      const std::string path = project + "/" + std::string(entry);
      // A trailing slash decides folder versus file, so "meson-private" without one becomes a
      // file.
      if (entry.ends_with('/')) {
        testing::make_dirs(path);
      } else {
        // A cache tag as the tools write it; any other file empty.
        testing::write_file(path, entry.ends_with(scanners::kCacheTagName)
                                      ? std::string(scanners::kCacheTagSignature) + "\n"
                                      : std::string());
      }
    }
    // The item's path is the project joined with folder, so folder may be nested, as
    // "out/build/dev" is.
    return item(ScanCategory::BuildOutput, kind, project + "/" + folder);
  }

  static ScanItem rust(const std::string& folder) {
    // make_rust_project returns the path of the build output it makes, which becomes the item.
    return item(ScanCategory::BuildOutput, "cargo", testing::make_rust_project(folder, 1000));
  }

  // A Rust build output whose item names another kind.
  static ScanItem rust_recorded_as(const std::string& folder, std::string_view kind) {
    ScanItem scanned = rust(folder);
    // Only the kind changes, so the folder is a real Rust output and any refusal comes from the
    // kind lookup.
    scanned.kind = std::string(kind);
    return scanned;
  }

  // A cache of `kind` at `path` holding `layout`, an entry its tool keeps.
  static ScanItem cache(std::string_view kind, const std::string& path, std::string_view layout) {
    // make_tool_cache creates the cache folder holding layout and returns its path.
    return item(ScanCategory::ToolCache, kind, testing::make_tool_cache(path, 1000, layout));
  }
};

TEST_F(ValidateKindsTest, AcceptsEachFamilyAsScanned) {
  // Each family passes on an untouched disk, so every refusal below comes from the change its case
  // makes.
  EXPECT_EQ(refusal(rust(root + "/app")), "accepted");
  // dotnet needs only a project file next to obj; "obj/Debug/" makes the folder itself.
  EXPECT_EQ(refusal(build_output("dotnet", root + "/net", "obj", {"App.csproj", "obj/Debug/"})), "accepted");
  EXPECT_EQ(refusal(build_output("python-venv", root + "/py", "env",
                                 {"env/pyvenv.cfg", "env/lib/python3.11/site-packages/"})),
            "accepted");
  EXPECT_EQ(refusal(build_output("unity", root + "/unity", "Library", {"Assets/", "ProjectSettings/", "Library/"})),
            "accepted");
  // With no variables set, pip's place under home's .cache is accepted.
  EXPECT_EQ(refusal(cache("pip-cache", home + "/.cache/pip", "http/")), "accepted");
  // Setting CARGO_HOME moves cargo's cache place under dir, so the folder there is accepted even
  // though it lies outside home.
  tools.variables["CARGO_HOME"] = dir / "cargo";
  EXPECT_EQ(refusal(cache("cargo-cache", dir / "cargo/registry", "cache/")), "accepted");
}

TEST_F(ValidateKindsTest, RefusesABuildOutputThatNoLongerIsOne) {
  struct Case {
    std::string label;
    std::function<ScanItem()> make;  // builds the item and then changes the disk
    std::string message;
  };
  // Each case builds its item from an untouched tree and then alters the disk, so validation stops
  // at the check its message names.
  const std::vector<Case> cases = {
      {"marker removed after the scan",
       [&] {
         const ScanItem scanned = rust(root + "/a");
         // The folder is unchanged; only the project's marker goes, so has_project_markers
         // refuses.
         std::filesystem::remove(root + "/a/Cargo.toml");
         return scanned;
       },
       "The owning project no longer has a Cargo.toml; not removing."},
      {"marker swapped for a link",
       [&] {
         const ScanItem scanned = rust(root + "/b");
         std::filesystem::remove(root + "/b/Cargo.toml");
         testing::write_file(dir / "Cargo.toml", "");
         // A marker reached through a link does not count, so the message is the same as for a
         // missing one.
         testing::make_symlink(dir / "Cargo.toml", root + "/b/Cargo.toml");
         return scanned;
       },
       "The owning project no longer has a Cargo.toml; not removing."},
      {"folder swapped for a link",
       [&] {
         const ScanItem scanned = rust(root + "/c");
         // The real folder moves aside and a link takes its place; the first lstat catches this
         // before any kind check.
         std::filesystem::rename(scanned.path, root + "/c/moved");
         testing::make_symlink(root + "/c/moved", scanned.path);
         return scanned;
       },
       "The path is now a symlink; refusing to follow it."},
      {"inside marker removed",
       [&] {
         const ScanItem scanned = rust(root + "/d");
         // The Rust output's inside marker is its cache tag.
         std::filesystem::remove(scanned.path + "/CACHEDIR.TAG");
         return scanned;
       },
       "The folder no longer holds CACHEDIR.TAG; not removing."},
      {"venv no longer holds pyvenv.cfg",
       [&] {
         const ScanItem scanned = build_output("python-venv", root + "/e", ".venv",
                                               {".venv/pyvenv.cfg", ".venv/lib/python3.11/site-packages/"});
         // python-venv's inside marker is pyvenv.cfg, so the refusal names it.
         std::filesystem::remove(root + "/e/.venv/pyvenv.cfg");
         return scanned;
       },
       "The folder no longer holds pyvenv.cfg; not removing."},
      {"every project file of a pattern gone",
       [&] {
         const ScanItem scanned = build_output("dotnet", root + "/f", "bin", {"App.fsproj", "bin/Release/"});
         // After the rename, no file matches either pattern; the message lists both, joined by
         // "or".
         std::filesystem::rename(root + "/f/App.fsproj", root + "/f/App.fsproj.bak");
         return scanned;
       },
       "The owning project no longer has a *.csproj or *.fsproj; not removing."},
      {"one of two required markers gone",
       [&] {
         const ScanItem scanned = build_output("unity", root + "/g", "Temp", {"Assets/", "ProjectSettings/", "Temp/"});
         // Unity needs every marker, so losing one is refused, and the list is joined by "and"
         // without "a".
         std::filesystem::remove(root + "/g/ProjectSettings");
         return scanned;
       },
       "The owning project no longer has Assets and ProjectSettings; not removing."},
      {"a folder whose name is not the kind's",
       [&] {
         // The project is valid, but the folder name is not cargo's, so project_folder_of finds
         // nothing.
         return build_output("cargo", root + "/h", "out", {"Cargo.toml", "out/CACHEDIR.TAG"});
       },
       "The path no longer looks like a build folder of this project."},
      {"an unknown kind", [&] { return rust_recorded_as(root + "/i", "no-such-kind"); },
       "Quillbay no longer knows this kind of item; rescan and try again."},
      {"a cache kind on a build output", [&] { return rust_recorded_as(root + "/j", "pip-cache"); },
       "Quillbay no longer knows this kind of item; rescan and try again."},
      {"outside every scan folder", [&] { return rust(dir / "outside/app"); },
       "The item is no longer inside a configured scan folder."},
      {"became a repository after the scan",
       [&] {
         // A .git folder appearing inside makes it a source tree, refused by never_an_item after
         // every kind check passes.
         const ScanItem scanned = rust(root + "/l");
         testing::make_dirs(scanned.path + "/.git");
         return scanned;
       },
       std::string(scanners::kSourceTreeMessage)},
      {"a project's build file put inside",
       [&] {
         const ScanItem scanned =
             build_output("cmake", root + "/m", "build", {"build/CMakeCache.txt", "build/CMakeFiles/"});
         // A CMakeLists.txt inside the build folder makes it look like source, and the same last
         // check catches it.
         testing::write_file(scanned.path + "/CMakeLists.txt", "project(x)");
         return scanned;
       },
       std::string(scanners::kSourceTreeMessage)},
      {"holds a scan folder",
       [&] {
         const ScanItem scanned = rust(root + "/n");
         testing::make_dirs(scanned.path + "/debug");
         // Adding a scan root below the item makes it hold a kept folder; the item is not itself
         // protected, since only equal paths are.
         roots.push_back(scanned.path + "/debug");
         return scanned;
       },
       std::string(scanners::kHoldsKeptFolderMessage)},
      {"CMake's own files gone",
       [&] {
         const ScanItem scanned =
             build_output("cmake", root + "/o", "build", {"build/CMakeCache.txt", "build/CMakeFiles/"});
         // CMake's evidence is gone while CMakeCache.txt, its inside marker, remains, so
         // holds_evidence refuses.
         std::filesystem::remove(scanned.path + "/CMakeFiles");
         return scanned;
       },
       "The folder no longer holds what its build tool writes there; not removing."},
      {"a Gradle build folder of hand-written scripts",
       [&] {
         // A build folder holding only a hand-written script lacks Gradle's evidence.
         return build_output("gradle", root + "/p", "build", {"build.gradle", "build/deploy.sh"});
       },
       "The folder no longer holds what its build tool writes there; not removing."},
      {"CMakeCache.txt swapped for a link",
       [&] {
         const ScanItem scanned =
             build_output("cmake", root + "/q", "build", {"build/CMakeCache.txt", "build/CMakeFiles/"});
         std::filesystem::rename(scanned.path + "/CMakeCache.txt", dir / "CMakeCache.txt");
         // A linked inside marker does not count, as with the project marker above.
         testing::make_symlink(dir / "CMakeCache.txt", scanned.path + "/CMakeCache.txt");
         return scanned;
       },
       "The folder no longer holds CMakeCache.txt; not removing."},
      {"the scan folder itself",
       [&] {
         // The root is added before the item is built; the item equal to a scan root passes its
         // kind checks and is then refused by is_protected.
         roots.push_back(root + "/k/target");
         return build_output("cargo", root + "/k", "target", {"Cargo.toml", "target/CACHEDIR.TAG"});
       },
       "Refusing to remove a protected directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // roots is reset before each make, since some cases add to it.
    roots = {root};
    const ScanItem scanned = c.make();
    EXPECT_EQ(refusal(scanned), c.message);
  }
}

// The kinds found below their named folder, by a tag, or as one of many
// folders of a place, as the scan records them.
TEST_F(ValidateKindsTest, AcceptsTheNewKindsAndRefusesTheirDecoys) {
  const auto tag = [](const std::string& folder) {
    testing::write_file(folder + "/CACHEDIR.TAG", std::string(scanners::kCacheTagSignature) + "\n");
  };
  struct Case {
    std::string label;
    std::function<ScanItem()> make;
    std::string verdict;
  };
  const std::vector<Case> cases = {
      {"a meson build folder",
       [&] {
         return build_output("meson", root + "/m", "build", {"build/meson-private/", "build/build.ninja"});
       },
       "accepted"},
      {"a meson build folder without meson's private folder",
       [&] {
         // Without the trailing slash, meson-private is made as a file, so the folder marker the
         // kind needs is missing.
         return build_output("meson", root + "/m2", "build", {"build/meson-private", "build/build.ninja"});
       },
       "The folder no longer holds meson-private/; not removing."},
      {"a CMake preset's tree",
       [&] {
         ScanItem scanned = build_output("cmake-preset", root + "/p", "out/build/dev",
                                         {"out/build/dev/CMakeCache.txt", "out/build/dev/CMakeFiles/"});
         // The project is set to p itself, rather than the parent path build_output would record.
         scanned.project_path = root + "/p";
         return scanned;
       },
       "accepted"},
      {"a CMake build tree not under out/build",
       [&] {
         // cmake-preset trees must sit under out/build, so out/dev is misshapen.
         return build_output("cmake-preset", root + "/p2", "out/dev",
                             {"out/dev/CMakeCache.txt", "out/dev/CMakeFiles/"});
       },
       "The path no longer looks like a build folder of this project."},
      {"Angular's cache",
       [&] {
         return build_output("angular-cache", root + "/ng", ".angular/cache", {"angular.json", ".angular/cache/"});
       },
       "accepted"},
      {"Angular's cache without angular.json",
       [&] { return build_output("angular-cache", root + "/ng2", ".angular/cache", {".angular/cache/"}); },
       "The owning project no longer has a angular.json; not removing."},
      {"a tagged pytest cache",
       [&] {
         testing::make_dirs(root + "/py/.pytest_cache");
         tag(root + "/py/.pytest_cache");
         return item(ScanCategory::BuildOutput, "python-cache", root + "/py/.pytest_cache");
       },
       "accepted"},
      {"a tagged folder whose tag lost its signature",
       [&] {
         testing::make_dirs(root + "/t/thumbs");
         tag(root + "/t/thumbs");
         ScanItem scanned = item(ScanCategory::BuildOutput, "tagged-cache", root + "/t/thumbs");
         // The tag is rewritten after the item is built, without the signature, so it no longer
         // counts as the inside marker.
         testing::write_file(root + "/t/thumbs/CACHEDIR.TAG", "Signature: none\n");
         return scanned;
       },
       "The folder no longer holds CACHEDIR.TAG; not removing."},
      {"a tagged folder in the cache folder",
       [&] { return cache("tagged-cache", home + "/.cache/fontconfig", "CACHEDIR.TAG"); }, "accepted"},
      {"a tagged folder deeper in the cache folder",
       [&] { return cache("tagged-cache", home + "/.cache/app/inner", "CACHEDIR.TAG"); },
       "The folder is no longer where this tool keeps its cache."},
      {"a toolchain",
       [&] {
         // A versioned toolchain folder holding bin/rustc is accepted as one of rustup's places.
         return cache("rustup-toolchain", home + "/.rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu", "bin/rustc");
       },
       "accepted"},
      {"a toolchain that became the default after the scan",
       [&] {
         ScanItem scanned =
             cache("rustup-toolchain", home + "/.rustup/toolchains/beta-x86_64-unknown-linux-gnu", "lib/rustlib/");
         // Naming this toolchain as the default in rustup's settings after the scan makes
         // default_reason refuse it.
         testing::write_file(home + "/.rustup/settings.toml",
                             "version = \"12\"\ndefault_toolchain = \"beta-x86_64-unknown-linux-gnu\"\n");
         return scanned;
       },
       "This is now rustup's default toolchain; not removing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(refusal(c.make()), c.verdict);
  }
}

TEST_F(ValidateKindsTest, RefusesAToolCacheThatIsNotWhereTheToolKeepsIt) {
  const ScanItem pip = cache("pip-cache", home + "/.cache/pip", "wheels/");
  roots.clear();  // the scan folders play no part for caches
  // It is accepted with no scan roots at all, since check_place_kind never reads them.
  EXPECT_EQ(refusal(pip), "accepted");

  // The tool now keeps its cache elsewhere.
  tools.variables["XDG_CACHE_HOME"] = dir / "xdg";
  // XDG_CACHE_HOME moves pip's computed place away, so the same folder no longer matches.
  EXPECT_EQ(refusal(pip), "The folder is no longer where this tool keeps its cache.");
  // Clearing the variables restores the default places for the cases below.
  tools.variables.clear();

  // A folder of another tool's place, or none at all.
  ScanItem other = cache("uv-cache", home + "/.cache/not-uv", "CACHEDIR.TAG");
  // A uv cache under a folder not named for uv matches none of uv's places.
  EXPECT_EQ(refusal(other), "The folder is no longer where this tool keeps its cache.");

  // Emptied of what pip keeps there.
  std::filesystem::remove(pip.path + "/wheels");
  // wheels was the layout entry and pip's evidence; with it gone, the place still matches but
  // holds_evidence refuses.
  EXPECT_EQ(refusal(pip), "The folder no longer holds what this tool keeps in its cache; not removing.");

  // Swapped for a link after the scan.
  const ScanItem npm = cache("npm-cache", home + "/.npm/_cacache", "content-v2/");
  std::filesystem::rename(npm.path, home + "/.npm/moved");
  testing::make_symlink(home + "/.npm/moved", npm.path);
  // The first lstat refuses the link before any place is computed.
  EXPECT_EQ(refusal(npm), "The path is now a symlink; refusing to follow it.");

  // A place that the environment makes the home folder itself goes through
  // the protected-path refusal every category has.
  tools.variables["GOMODCACHE"] = home;
  // With home itself as the go cache, the too-important check refuses it before the kind checks
  // run.
  ScanItem whole_home = item(ScanCategory::ToolCache, "go-cache", home);
  EXPECT_EQ(refusal(whole_home), "This folder is too important to move to the Trash.");
}

}  // namespace
}  // namespace quillbay::reclaim
