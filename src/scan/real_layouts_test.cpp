// Layouts as real tools leave them in a user's home, each with the verdict
// Quillbay must give: offered as a kind, not offered, or refused at the
// move. The tools themselves (cmake, python3 -m venv, cargo, go, meson,
// ccache) make the layouts; scripts/setup-deps.sh installs them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "domain/paths.h"
#include "posix/clock.h"
#include "reclaim/execute.h"
#include "reclaim/validate.h"
#include "scan/run_scan.h"
#include "scanners/source_tree.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/real_tool.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "walk/walk.h"

namespace quillbay::scan {
namespace {

using testing::make_dirs;
using testing::run_tool;
using testing::TempDir;
using testing::write_file;

std::atomic<bool> never{false};

constexpr std::string_view kCmakeProject = "cmake_minimum_required(VERSION 3.10)\nproject(demo NONE)\n";

// The tools a case needs must be installed: a missing one fails the test
// rather than skipping what it proves.
void require_tools(std::initializer_list<const char*> tools) {
  for (const char* tool : tools) {
    ASSERT_TRUE(testing::find_program(tool)) << tool << " is missing; install it with scripts/setup-deps.sh";
  }
}

// Relative item path (below `base`) to its kind.
std::map<std::string, std::string> kinds_below(const std::string& base, const std::vector<domain::ScanItem>& items) {
  std::map<std::string, std::string> found;
  for (const domain::ScanItem& item : items) {
    if (domain::path_is_within(item.path, base)) found[item.path.substr(base.size() + 1)] = item.kind.value_or("node");
  }
  return found;
}

class RealLayouts : public ::testing::Test {
 protected:
  void SetUp() override { require_tools({"cmake", "python3", "cargo", "go"}); }

  ScanOutput scan(std::vector<std::string> roots, domain::ToolEnvironment environment = {}) {
    testing::RecordingSink sink;
    return run_scan(ScanInputs{1, std::move(roots), home, never, sink, std::move(environment), {}});
  }

  // A Go module whose one package imports nothing, built with the build
  // cache at `go_cache`: the cache as Go lays it out, in seconds.
  void go_build(const std::string& module, const std::string& go_cache) {
    write_file(module + "/go.mod", "module example.com/demo\n\ngo 1.19\n");
    write_file(module + "/demo.go", "package demo\n\nfunc Answer() int { return 42 }\n");
    run_tool({"go", "build", "./..."}, module,
             {{"GOCACHE", go_cache},
              {"GOPATH", dir / "gopath"},
              {"GOMODCACHE", dir / "gomodcache"},
              {"GOTOOLCHAIN", "local"},
              {"GOPROXY", "off"},
              {"GOFLAGS", ""},
              {"HOME", home}});
  }

  // A crate with a binary, built offline: Cargo hard-links the binary
  // inside target.
  std::string cargo_build(const std::string& crate) {
    write_file(crate + "/Cargo.toml", "[package]\nname = \"demo\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
    write_file(crate + "/src/main.rs", "fn main() { println!(\"hi\"); }\n");
    run_tool({"cargo", "build", "--offline", "--quiet"}, crate,
             {{"CARGO_HOME", dir / "cargo-home"}, {"CARGO_TARGET_DIR", crate + "/target"}});
    return crate + "/target";
  }

  TempDir dir;
  const std::string home = dir / "home";
  const std::string dev = home + "/dev";
};

TEST_F(RealLayouts, OffersOnlyWhatAToolMadeAndNeverAProject) {
  // In-source CMake build: the project folder holds CMakeCache.txt.
  write_file(dev + "/in-source/CMakeLists.txt", kCmakeProject);
  write_file(dev + "/in-source/src/main.c", "int main(void) { return 0; }\n");
  run_tool({"cmake", "."}, dev + "/in-source");
  // Out-of-source builds, one of them where a preset puts it.
  write_file(dev + "/out-of-source/CMakeLists.txt", kCmakeProject);
  run_tool({"cmake", "-S", ".", "-B", "build"}, dev + "/out-of-source");
  write_file(dev + "/preset/CMakeLists.txt", kCmakeProject);
  run_tool({"cmake", "-S", ".", "-B", "out/build/dev"}, dev + "/preset");
  // A build folder someone made a repository of.
  write_file(dev + "/build-repo/CMakeLists.txt", kCmakeProject);
  run_tool({"cmake", "-S", ".", "-B", "build"}, dev + "/build-repo");
  make_dirs(dev + "/build-repo/build/.git");
  // A stray empty CMakeCache.txt in the folder of all projects.
  write_file(dev + "/CMakeCache.txt", "");

  // `python3 -m venv .` in a project root, and the usual .venv.
  write_file(dev + "/venv-root/pyproject.toml", "[project]\nname = \"rooted\"\n");
  make_dirs(dev + "/venv-root/.git");
  run_tool({"python3", "-m", "venv", "--without-pip", "."}, dev + "/venv-root");
  write_file(dev + "/venv-dot/pyproject.toml", "[project]\nname = \"dotted\"\n");
  run_tool({"python3", "-m", "venv", "--without-pip", ".venv"}, dev + "/venv-dot");

  // Gradle's build/ with outputs, and one holding only hand-written scripts.
  write_file(dev + "/gradle-built/build.gradle", "");
  write_file(dev + "/gradle-built/build/classes/java/main/App.class", "class");
  write_file(dev + "/gradle-scripts/build.gradle", "");
  write_file(dev + "/gradle-scripts/build/release.sh", "#!/bin/sh\n");

  // Cargo's own target, and one whose Cargo.toml is a link.
  cargo_build(dev + "/crate");
  testing::make_rust_project(dev + "/linked-manifest", 100);
  std::filesystem::rename(dev + "/linked-manifest/Cargo.toml", dir / "Cargo.toml");
  testing::make_symlink(dir / "Cargo.toml", dev + "/linked-manifest/Cargo.toml");

  // Go's build cache where GOCACHE puts it.
  go_build(dev + "/gomod", home + "/.cache/go-build");

  const ScanOutput output = scan({home});
  const std::map<std::string, std::string> expected = {
      {".cache/go-build", "go-cache"},       {"dev/out-of-source/build", "cmake"},
      {"dev/venv-dot/.venv", "python-venv"}, {"dev/gradle-built/build", "gradle"},
      {"dev/crate/target", "cargo"},         {"dev/preset/out/build/dev", "cmake-preset"},
  };
  EXPECT_EQ(kinds_below(home, output.items), expected);
  EXPECT_EQ(output.inaccessible_count, 0u);
}

// Python's bytecode folders, as compileall writes them, become one item per
// project; a folder of the name without bytecode, one beside no source and
// a link of the name are not offered.
TEST_F(RealLayouts, PythonBytecodeIsOneItemPerProject) {
  write_file(dev + "/app/pyproject.toml", "[project]\nname = \"app\"\n");
  for (const char* module : {"pkg/__init__.py", "pkg/mod.py", "pkg/sub/__init__.py", "tests/test_mod.py"}) {
    write_file(dev + "/app/" + module, "ANSWER = 42\n");
  }
  testing::make_js_project(dev + "/app/web", 1000);
  write_file(dev + "/scripts/tool.py", "print('tool')\n");
  write_file(dev + "/scripts/lib/helper.py", "HELP = 1\n");
  run_tool({"python3", "-m", "compileall", "-q", "."}, dev + "/app");
  run_tool({"python3", "-m", "compileall", "-q", "."}, dev + "/scripts");

  write_file(dev + "/hand/notes.py", "NOTES = 1\n");
  write_file(dev + "/hand/__pycache__/notes.txt", "mine\n");
  write_file(dev + "/stale/__pycache__/gone.cpython-311.pyc", "bytecode");
  write_file(dev + "/linked/other.py", "OTHER = 1\n");
  testing::make_symlink(dev + "/app/pkg/__pycache__", dev + "/linked/__pycache__");

  const ScanOutput output = scan({dev});
  const std::map<std::string, std::string> expected = {
      {"dev/app", "python-bytecode"}, {"dev/app/web/node_modules", "node"}, {"dev/scripts", "python-bytecode"}};
  EXPECT_EQ(kinds_below(home, output.items), expected);

  const auto app = std::ranges::find(output.items, dev + "/app", &domain::ScanItem::path);
  ASSERT_NE(app, output.items.end());
  EXPECT_TRUE(app->eligible);
  EXPECT_EQ(app->project_path, dev + "/app");
  std::set<std::string> part_paths;
  std::uint64_t part_bytes = 0;
  for (const domain::ScanItem& part : app->parts) {
    part_paths.insert(part.path);
    part_bytes += part.size_bytes;
    EXPECT_EQ(part.size_bytes, walk::dir_size(part.path, never).bytes) << part.path;
    EXPECT_EQ(part.kind, "python-bytecode");
    EXPECT_TRUE(part.eligible && part.path_ino) << part.path;
  }
  EXPECT_EQ(part_paths, (std::set<std::string>{dev + "/app/pkg/__pycache__", dev + "/app/pkg/sub/__pycache__",
                                               dev + "/app/tests/__pycache__"}));
  EXPECT_EQ(app->size_bytes, part_bytes);
  EXPECT_GT(part_bytes, 0u);
}

// Meson's build folders and ccache's cache as the tools leave them, beside
// a Meson project whose build/ someone made by hand.
TEST_F(RealLayouts, MesonBuildsAndTheCcacheCache) {
  require_tools({"meson", "ccache", "cc"});
  write_file(dev + "/mes/meson.build", "project('demo')\n");
  run_tool({"meson", "setup", "build"}, dev + "/mes");
  run_tool({"meson", "setup", "builddir"}, dev + "/mes");
  write_file(dev + "/mes-hand/meson.build", "project('hand')\n");
  write_file(dev + "/mes-hand/build/notes.txt", "mine\n");
  write_file(dev + "/mes-hand/build/meson-private", "a file of the name\n");

  write_file(dir / "c/unit.c", "int answer(void) { return 42; }\n");
  run_tool({"ccache", "cc", "-c", "unit.c", "-o", "unit.o"}, dir / "c", {{"CCACHE_DIR", home + "/.cache/ccache"}});

  const ScanOutput output = scan({dev});
  const std::map<std::string, std::string> expected = {
      {".cache/ccache", "ccache"}, {"dev/mes/build", "meson"}, {"dev/mes/builddir", "meson"}};
  EXPECT_EQ(kinds_below(home, output.items), expected);
}

// A cache variable pointing at the home folder, at a link to it written
// with a trailing "/", or at the folder above: nothing of the user's is
// offered as a cache, and the project items stay.
TEST_F(RealLayouts, CacheVariablesAtTheHomeFolderOfferNothingOfTheUsers) {
  const std::string target = cargo_build(dev + "/crate");
  make_dirs(home + "/git/project/.git");  // ~/git: repositories, not Cargo's checkouts
  make_dirs(home + "/caches/notes");
  make_dirs(home + "/store/v2");
  write_file(home + "/yarn/README", "mine");
  testing::make_symlink(home, dir / "home-link");

  struct Case {
    std::string label;
    std::map<std::string, std::string, std::less<>> variables;
    std::uint64_t reported;  // places counted as unusable
  };
  const std::vector<Case> cases = {
      {"CARGO_HOME at home", {{"CARGO_HOME", home}}, 0},
      {"GRADLE_USER_HOME at home", {{"GRADLE_USER_HOME", home}}, 0},
      {"XDG_CACHE_HOME at home", {{"XDG_CACHE_HOME", home}}, 0},
      {"PNPM_HOME at home", {{"PNPM_HOME", home}}, 0},
      {"GOCACHE at home", {{"GOCACHE", home}}, 1},
      {"GOMODCACHE at home", {{"GOMODCACHE", home}}, 1},
      {"GOCACHE at a link to home, trailing slash", {{"GOCACHE", dir / "home-link/"}}, 0},
      {"GOMODCACHE at the folder above home", {{"GOMODCACHE", dir.path()}}, 1},
      {"GOCACHE above home, written with ..", {{"GOCACHE", home + "/dev/.."}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScanOutput output = scan({dev}, domain::ToolEnvironment{c.variables});
    EXPECT_EQ(kinds_below(dir.path(), output.items),
              (std::map<std::string, std::string>{{"home/dev/crate/target", "cargo"}}));
    EXPECT_EQ(output.inaccessible_count, c.reported);
  }
}

TEST_F(RealLayouts, ACargoTargetReportsItsNewestContentsAndItsUniqueBytes) {
  const std::string target = cargo_build(dev + "/crate");
  // The folder itself looks years old; its contents were built just now.
  testing::set_mtime(target, 1400000000, 0);
  const auto built_after = posix::now_ms() - 10 * 60 * 1000;

  const ScanOutput output = scan({dev});
  ASSERT_EQ(output.items.size(), 1u);
  const domain::ScanItem& item = output.items[0];
  ASSERT_TRUE(item.last_modified_ms);
  EXPECT_GT(*item.last_modified_ms, built_after);

  // What a du of its unique inodes gives: every file once, however many
  // of its links Cargo made inside target.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::uint64_t unique_bytes = 0;
  bool some_file_is_linked_twice = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(target)) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    if (S_ISDIR(st.st_mode)) continue;
    if (S_ISLNK(st.st_mode)) {
      unique_bytes += static_cast<std::uint64_t>(st.st_size);
      continue;
    }
    some_file_is_linked_twice |= st.st_nlink >= 2;
    if (seen.insert({st.st_dev, st.st_ino}).second) unique_bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  ASSERT_TRUE(some_file_is_linked_twice) << "cargo no longer hard-links its outputs; the case proves nothing";
  EXPECT_EQ(item.size_bytes, unique_bytes);
  EXPECT_EQ(walk::exclusive_dir_bytes(target, never), unique_bytes) << "moving target frees every unique inode";
}

// Between the scan and the move the build folder became a repository: the
// move is refused with the project message and nothing leaves its place.
TEST_F(RealLayouts, ABuildFolderThatBecameARepositoryIsNotMoved) {
  write_file(dev + "/app/CMakeLists.txt", kCmakeProject);
  run_tool({"cmake", "-S", ".", "-B", "build"}, dev + "/app");
  const ScanOutput output = scan({dev});
  ASSERT_EQ(output.items.size(), 1u);
  ASSERT_EQ(output.items[0].kind, "cmake");
  make_dirs(dev + "/app/build/.git");
  write_file(dev + "/app/build/notes.md", "my work");

  testing::FolderTrash trash(dir / "trash");
  reclaim::ProgressSlot slot;
  const std::vector<std::string> roots{dev};
  const reclaim::ReclaimRun run{output.items, home, [&] { return roots; }, trash, slot, {}, {}};
  const reclaim::ReclaimOutcome outcome = reclaim::reclaim_items_with_progress(run);
  ASSERT_EQ(outcome.records.size(), 1u);
  EXPECT_FALSE(outcome.records[0].success);
  EXPECT_EQ(outcome.records[0].error, std::string(scanners::kSourceTreeMessage));
  EXPECT_EQ(outcome.reclaimed_bytes, 0u);
  EXPECT_EQ(testing::read_file(dev + "/app/build/notes.md"), "my work");
  EXPECT_FALSE(std::filesystem::exists(dir / "trash")) << "nothing was moved to the Trash";
}

}  // namespace
}  // namespace quillbay::scan
