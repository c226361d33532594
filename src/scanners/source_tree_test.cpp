/*
 * Tests never_an_item and KeptFolders against real folders made under a temporary directory. One
 * table lists folder contents with the verdict each must give, another lists paths that must or
 * must not count as kept. A last case checks a folder that can be entered but not listed, from an
 * unprivileged process.
 */
#include "scanners/source_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quillbay::scanners {
namespace {

using testing::make_dirs;
using testing::TempDir;
using testing::write_file;

TEST(SourceTree, MarksDirectlyInsideTheFolder) {
  struct Case {
    std::string label;
    std::function<void(const std::string&)> make;  // fills the folder
    std::optional<std::string_view> verdict;
  };
  // Each case fills a fresh folder and expects either the source-tree message or no verdict. The
  // later cases hold contents that outputs or caches also hold, so they must not block an item.
  const std::vector<Case> cases = {
      {"a Git repository", [](const std::string& f) { make_dirs(f + "/.git/objects"); }, kSourceTreeMessage},
      {"a linked Git work tree (.git is a file)", [](const std::string& f) { write_file(f + "/.git", "gitdir: x"); },
       kSourceTreeMessage},
      {"Mercurial", [](const std::string& f) { make_dirs(f + "/.hg"); }, kSourceTreeMessage},
      {"Jujutsu", [](const std::string& f) { make_dirs(f + "/.jj"); }, kSourceTreeMessage},
      {"CMakeLists.txt", [](const std::string& f) { write_file(f + "/CMakeLists.txt", ""); }, kSourceTreeMessage},
      {"a linked Cargo.toml",
       [](const std::string& f) {
         // The link's target does not exist; the entry's name alone marks the tree.
         make_dirs(f);
         testing::make_symlink("/nowhere/Cargo.toml", f + "/Cargo.toml");
       },
       kSourceTreeMessage},
      {"a C# project file", [](const std::string& f) { write_file(f + "/App.csproj", ""); }, kSourceTreeMessage},
      {"build.gradle.kts", [](const std::string& f) { write_file(f + "/build.gradle.kts", ""); }, kSourceTreeMessage},
      {"pyproject.toml beside a venv's files",
       [](const std::string& f) {
         // A venv file beside a build file does not cancel the mark.
         write_file(f + "/pyvenv.cfg", "");
         write_file(f + "/pyproject.toml", "");
       },
       kSourceTreeMessage},
      // Outputs hold these, so they mark nothing.
      {"package.json alone (as .next holds one)", [](const std::string& f) { write_file(f + "/package.json", "{}"); },
       std::nullopt},
      {"a Makefile (as a CMake build folder holds one)",
       [](const std::string& f) {
         write_file(f + "/Makefile", "");
         write_file(f + "/CMakeCache.txt", "");
       },
       std::nullopt},
      {"a folder named like a build file", [](const std::string& f) { make_dirs(f + "/go.mod"); }, std::nullopt},
      {"a mark one level down", [](const std::string& f) { make_dirs(f + "/deps/crate/.git"); }, std::nullopt},
      {"a name that only ends like one", [](const std::string& f) { write_file(f + "/notCargo.toml", ""); },
       std::nullopt},
      {"an empty folder", [](const std::string& f) { make_dirs(f); }, std::nullopt},
  };
  TempDir dir;
  // The home folder is never created and lies outside every case folder, so only each folder's
  // contents decide its verdict.
  const KeptFolders kept(dir / "home", {});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Folders f0, f1, and so on keep each case's contents apart.
    const std::string folder = dir / ("f" + std::to_string(n++));
    c.make(folder);
    EXPECT_EQ(never_an_item(folder, kept), c.verdict);
  }
}

TEST(SourceTree, NeverTheHomeAScanFolderOrASystemFolderNorWhatHoldsThem) {
  TempDir dir;
  const std::string home = dir / "home";
  const std::string root = dir / "work/root";
  make_dirs(home + "/dev/app/build");
  make_dirs(root + "/inner");
  testing::make_symlink(root, dir / "root-link");
  // Only the link is given as a root. The constructor also keeps its canonical target, which is
  // what makes dir/work count as holding a scan folder.
  const std::vector<std::string> roots{dir / "root-link"};  // a root given through a link
  const KeptFolders kept(home, roots);
  struct Case {
    std::string path;
    bool kept;
  };
  const std::vector<Case> cases = {
      {home, true},
      {dir.path(), true},    // holds the home folder
      {dir / "work", true},  // holds a scan folder (its canonical form)
      {root, true},
      {dir / "root-link", true},
      {"/", true},
      {"/usr/lib/x86_64-linux-gnu", true},
      {"/etc/ssh", true},
      {"/opt", true},
      {home + "/dev/app/build", false},
      {root + "/inner", false},
      {dir / "work-other", false},  // a sibling whose name begins alike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kept.is_or_holds_one(c.path), c.kept);
  }
  EXPECT_EQ(never_an_item(home + "/dev/app/build", kept), std::nullopt);
  EXPECT_EQ(never_an_item(home, kept), kHoldsKeptFolderMessage);
}

TEST(SourceTree, AFolderThatCannotBeReadIsNeverAnItem) {
  TempDir dir;
  make_dirs(dir / "locked/inside");
  // Execute-only mode lets the folder be opened but not listed. The check runs unprivileged
  // because a privileged process could list the folder anyway; a nullopt answer would show up as
  // "offered".
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0111), 0);  // enterable, not listable
  const std::string answer = testing::run_unprivileged([&] {
    const KeptFolders kept(dir / "home", {});
    return std::string(never_an_item(dir / "locked", kept).value_or("offered"));
  });
  EXPECT_EQ(answer, kCannotCheckMessage);
}

}  // namespace
}  // namespace quillbay::scanners
