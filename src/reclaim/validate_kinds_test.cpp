// Re-checking build outputs and tool caches before they are moved.
#include <gtest/gtest.h>

#include <filesystem>

#include "domain/file_system.h"
#include "domain/paths.h"
#include "reclaim/validate.h"
#include "support/fixture_tree.h"
#include "support/validate_fixture.h"

namespace quillbay::reclaim {
namespace {

using domain::ScanCategory;
using domain::ScanItem;

class ValidateKindsTest : public testing::ValidateFixture {
 protected:
  // An item of `kind` as the scan records it, with the folder's identity now.
  static ScanItem item(ScanCategory category, std::string_view kind, const std::string& path) {
    ScanItem scanned = scanned_item(category, path);
    scanned.kind = std::string(kind);
    if (category == ScanCategory::BuildOutput) scanned.project_path = domain::parent_path(path);
    return scanned;
  }

  // The build output of `kind` in `project`'s `folder`, after making the
  // project's `entries`: a name ending in "/" is a folder, any other an
  // empty file.
  static ScanItem build_output(std::string_view kind, const std::string& project, const std::string& folder,
                               std::initializer_list<std::string_view> entries) {
    for (const std::string_view entry : entries) {
      const std::string path = project + "/" + std::string(entry);
      if (entry.ends_with('/')) {
        testing::make_dirs(path);
      } else {
        testing::write_file(path, "");
      }
    }
    return item(ScanCategory::BuildOutput, kind, project + "/" + folder);
  }

  static ScanItem rust(const std::string& folder) {
    return item(ScanCategory::BuildOutput, "cargo", testing::make_rust_project(folder, 1000));
  }

  // A Rust build output whose item names another kind.
  static ScanItem rust_recorded_as(const std::string& folder, std::string_view kind) {
    ScanItem scanned = rust(folder);
    scanned.kind = std::string(kind);
    return scanned;
  }

  static ScanItem cache(std::string_view kind, const std::string& path) {
    return item(ScanCategory::ToolCache, kind, testing::make_filled_folder(path, 1000));
  }
};

TEST_F(ValidateKindsTest, AcceptsEachFamilyAsScanned) {
  EXPECT_EQ(refusal(rust(root + "/app")), "accepted");
  EXPECT_EQ(refusal(build_output("dotnet", root + "/net", "obj", {"App.csproj", "obj/"})), "accepted");
  EXPECT_EQ(refusal(build_output("python-venv", root + "/py", "env", {"env/pyvenv.cfg"})), "accepted");
  EXPECT_EQ(refusal(build_output("unity", root + "/unity", "Library", {"Assets/", "ProjectSettings/", "Library/"})),
            "accepted");
  EXPECT_EQ(refusal(cache("pip-cache", home + "/.cache/pip")), "accepted");
  tools.variables["CARGO_HOME"] = dir / "cargo";
  EXPECT_EQ(refusal(cache("cargo-cache", dir / "cargo/registry")), "accepted");
}

TEST_F(ValidateKindsTest, RefusesABuildOutputThatNoLongerIsOne) {
  struct Case {
    std::string label;
    std::function<ScanItem()> make;  // builds the item and then changes the disk
    std::string message;
  };
  const std::vector<Case> cases = {
      {"marker removed after the scan",
       [&] {
         const ScanItem scanned = rust(root + "/a");
         std::filesystem::remove(root + "/a/Cargo.toml");
         return scanned;
       },
       "The owning project no longer has a Cargo.toml; not removing."},
      {"marker swapped for a link",
       [&] {
         const ScanItem scanned = rust(root + "/b");
         std::filesystem::remove(root + "/b/Cargo.toml");
         testing::write_file(dir / "Cargo.toml", "");
         testing::make_symlink(dir / "Cargo.toml", root + "/b/Cargo.toml");
         return scanned;
       },
       "The owning project no longer has a Cargo.toml; not removing."},
      {"folder swapped for a link",
       [&] {
         const ScanItem scanned = rust(root + "/c");
         std::filesystem::rename(scanned.path, root + "/c/moved");
         testing::make_symlink(root + "/c/moved", scanned.path);
         return scanned;
       },
       "The path is now a symlink; refusing to follow it."},
      {"inside marker removed",
       [&] {
         const ScanItem scanned = rust(root + "/d");
         std::filesystem::remove(scanned.path + "/CACHEDIR.TAG");
         return scanned;
       },
       "The folder no longer holds CACHEDIR.TAG; not removing."},
      {"venv no longer holds pyvenv.cfg",
       [&] {
         const ScanItem scanned = build_output("python-venv", root + "/e", ".venv", {".venv/pyvenv.cfg"});
         std::filesystem::remove(root + "/e/.venv/pyvenv.cfg");
         return scanned;
       },
       "The folder no longer holds pyvenv.cfg; not removing."},
      {"every project file of a pattern gone",
       [&] {
         const ScanItem scanned = build_output("dotnet", root + "/f", "bin", {"App.fsproj", "bin/"});
         std::filesystem::rename(root + "/f/App.fsproj", root + "/f/App.fsproj.bak");
         return scanned;
       },
       "The owning project no longer has a *.csproj or *.fsproj; not removing."},
      {"one of two required markers gone",
       [&] {
         const ScanItem scanned = build_output("unity", root + "/g", "Temp", {"Assets/", "ProjectSettings/", "Temp/"});
         std::filesystem::remove(root + "/g/ProjectSettings");
         return scanned;
       },
       "The owning project no longer has Assets and ProjectSettings; not removing."},
      {"a folder whose name is not the kind's",
       [&] {
         return build_output("cargo", root + "/h", "out", {"Cargo.toml", "out/CACHEDIR.TAG"});
       },
       "The path no longer looks like a build folder of this project."},
      {"an unknown kind", [&] { return rust_recorded_as(root + "/i", "no-such-kind"); },
       "Quillbay no longer knows this kind of item; rescan and try again."},
      {"a cache kind on a build output", [&] { return rust_recorded_as(root + "/j", "pip-cache"); },
       "Quillbay no longer knows this kind of item; rescan and try again."},
      {"outside every scan folder", [&] { return rust(dir / "outside/app"); },
       "The item is no longer inside a configured scan folder."},
      {"the scan folder itself",
       [&] {
         roots.push_back(root + "/k/target");
         return build_output("cargo", root + "/k", "target", {"Cargo.toml", "target/CACHEDIR.TAG"});
       },
       "Refusing to remove a protected directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    roots = {root};
    const ScanItem scanned = c.make();
    EXPECT_EQ(refusal(scanned), c.message);
  }
}

TEST_F(ValidateKindsTest, RefusesAToolCacheThatIsNotWhereTheToolKeepsIt) {
  const ScanItem pip = cache("pip-cache", home + "/.cache/pip");
  roots.clear();  // the scan folders play no part for caches
  EXPECT_EQ(refusal(pip), "accepted");

  // The tool now keeps its cache elsewhere.
  tools.variables["XDG_CACHE_HOME"] = dir / "xdg";
  EXPECT_EQ(refusal(pip), "The folder is no longer where this tool keeps its cache.");
  tools.variables.clear();

  // A folder of another tool's place, or none at all.
  ScanItem other = cache("uv-cache", home + "/.cache/not-uv");
  EXPECT_EQ(refusal(other), "The folder is no longer where this tool keeps its cache.");

  // Swapped for a link after the scan.
  const ScanItem npm = cache("npm-cache", home + "/.npm/_cacache");
  std::filesystem::rename(npm.path, home + "/.npm/moved");
  testing::make_symlink(home + "/.npm/moved", npm.path);
  EXPECT_EQ(refusal(npm), "The path is now a symlink; refusing to follow it.");

  // A place that the environment makes the home folder itself goes through
  // the protected-path refusal every category has.
  tools.variables["GOMODCACHE"] = home;
  ScanItem whole_home = item(ScanCategory::ToolCache, "go-cache", home);
  EXPECT_EQ(refusal(whole_home), "This folder is too important to move to the Trash.");
}

}  // namespace
}  // namespace quillbay::reclaim
