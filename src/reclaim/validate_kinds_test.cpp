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

  static ScanItem rust(const std::string& folder) {
    return item(ScanCategory::BuildOutput, "cargo", testing::make_rust_project(folder, 1000));
  }

  static ScanItem cache(std::string_view kind, const std::string& path) {
    return item(ScanCategory::ToolCache, kind, testing::make_filled_folder(path, 1000));
  }
};

TEST_F(ValidateKindsTest, AcceptsEachFamilyAsScanned) {
  EXPECT_EQ(refusal(rust(root + "/app")), "accepted");
  testing::write_file(root + "/net/App.csproj", "<Project/>");
  testing::make_dirs(root + "/net/obj");
  EXPECT_EQ(refusal(item(ScanCategory::BuildOutput, "dotnet", root + "/net/obj")), "accepted");
  testing::write_file(root + "/py/env/pyvenv.cfg", "");
  EXPECT_EQ(refusal(item(ScanCategory::BuildOutput, "python-venv", root + "/py/env")), "accepted");
  testing::make_dirs(root + "/unity/Assets");
  testing::make_dirs(root + "/unity/ProjectSettings");
  testing::make_dirs(root + "/unity/Library");
  EXPECT_EQ(refusal(item(ScanCategory::BuildOutput, "unity", root + "/unity/Library")), "accepted");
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
         testing::write_file(root + "/e/.venv/pyvenv.cfg", "");
         const ScanItem scanned = item(ScanCategory::BuildOutput, "python-venv", root + "/e/.venv");
         std::filesystem::remove(root + "/e/.venv/pyvenv.cfg");
         return scanned;
       },
       "The folder no longer holds pyvenv.cfg; not removing."},
      {"every project file of a pattern gone",
       [&] {
         testing::write_file(root + "/f/App.fsproj", "");
         testing::make_dirs(root + "/f/bin");
         const ScanItem scanned = item(ScanCategory::BuildOutput, "dotnet", root + "/f/bin");
         std::filesystem::rename(root + "/f/App.fsproj", root + "/f/App.fsproj.bak");
         return scanned;
       },
       "The owning project no longer has a *.csproj or *.fsproj; not removing."},
      {"one of two required markers gone",
       [&] {
         testing::make_dirs(root + "/g/Assets");
         testing::make_dirs(root + "/g/ProjectSettings");
         testing::make_dirs(root + "/g/Temp");
         const ScanItem scanned = item(ScanCategory::BuildOutput, "unity", root + "/g/Temp");
         std::filesystem::remove(root + "/g/ProjectSettings");
         return scanned;
       },
       "The owning project no longer has Assets and ProjectSettings; not removing."},
      {"a folder whose name is not the kind's",
       [&] {
         testing::write_file(root + "/h/Cargo.toml", "");
         testing::write_file(root + "/h/out/CACHEDIR.TAG", "");
         return item(ScanCategory::BuildOutput, "cargo", root + "/h/out");
       },
       "The path no longer looks like a build folder of this project."},
      {"an unknown kind",
       [&] {
         ScanItem scanned = rust(root + "/i");
         scanned.kind = "no-such-kind";
         return scanned;
       },
       "Quillbay no longer knows this kind of item; rescan and try again."},
      {"a cache kind on a build output",
       [&] {
         ScanItem scanned = rust(root + "/j");
         scanned.kind = "pip-cache";
         return scanned;
       },
       "Quillbay no longer knows this kind of item; rescan and try again."},
      {"outside every scan folder", [&] { return rust(dir / "outside/app"); },
       "The item is no longer inside a configured scan folder."},
      {"the scan folder itself",
       [&] {
         testing::write_file(root + "/k/Cargo.toml", "");
         testing::write_file(root + "/k/target/CACHEDIR.TAG", "");
         roots.push_back(root + "/k/target");
         return item(ScanCategory::BuildOutput, "cargo", root + "/k/target");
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
