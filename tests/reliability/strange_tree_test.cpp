// Scans of trees that real disks hold and tidy fixtures do not: chains of
// folders thousands deep, paths longer than PATH_MAX, names with newlines
// or bytes that are not UTF-8, and special files inside node_modules. The
// scan always finishes, measures what it can reach and counts what it
// cannot; nothing here may hang or fail the scan.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "tree_builders.h"

namespace quillbay::testing {
namespace {

constexpr std::size_t kPathMax = 4096;

class StrangeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = h.dir / "root";
    make_dirs(root);
    h.ok("add_scan_root", {{"path", root}});
  }
  // The chains are too deep for the temporary folder's own clean-up.
  void TearDown() override {
    remove_tree(root);
    remove_tree(h.dir / "trash");
  }

  // Scans and checks what every scan here must give: a completed scan whose
  // payload writes as JSON, within a time far below the harness's limit.
  Json scan() {
    const auto started = std::chrono::steady_clock::now();
    Json results = h.scan();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(results["status"], "completed");
    EXPECT_NO_THROW((void)results.dump());
    return results;
  }

  static const Json* item_at(const Json& results, const std::string& path) {
    for (const Json& item : results["items"]) {
      if (item["path"] == path) return &item;
    }
    return nullptr;
  }

  void expect_chain_measured_in_full(std::string_view name, std::size_t depth, bool beyond_path_max);

  AppHarness h;
  std::string root;
};

// A project whose node_modules holds one small file at its top and a chain
// of `depth` folders named `name` with a 5,000-byte file at its end. Sets
// the length of that file's full path and returns the size of the whole
// node_modules.
unsigned long long chain_project(const std::string& project, std::string_view name, std::size_t depth,
                                 std::size_t& path_length) {
  const std::string node_modules = make_js_project(project, 100);
  path_length = make_folder_chain(node_modules, name, depth, "bottom.js", 5000);
  unsigned long long bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(node_modules)) {
    if (entry.is_regular_file()) bytes += allocated_bytes(entry.path());
  }
  // The bottom file is written the same way as this probe, so it takes
  // the same blocks.
  const std::string probe = project + "/probe";
  write_file_of_size(probe, 5000);
  bytes += allocated_bytes(probe);
  std::filesystem::remove(probe);
  return bytes;
}

// Measuring and reclaiming must reach the bottom of a chain however long
// its full path is: a walk that opens folders by full path stops at
// PATH_MAX and can only report a lower bound there.
void StrangeTree::expect_chain_measured_in_full(std::string_view name, std::size_t depth, bool beyond_path_max) {
  const std::string project = root + "/app";
  std::size_t path_length = 0;
  const unsigned long long bytes = chain_project(project, name, depth, path_length);
  if (beyond_path_max) {
    ASSERT_GT(path_length, kPathMax);
  }

  const Json results = scan();
  EXPECT_EQ(results["summary"]["inaccessibleCount"], 0);
  ASSERT_EQ(results["items"].size(), 1u);
  const Json& item = results["items"][0];
  EXPECT_EQ(item["sizeBytes"], bytes);
  EXPECT_FALSE(item.contains("accessError")) << item["accessError"];

  // The move itself only renames the top folder; the freed size must be
  // the whole tree too.
  const Json outcome = h.ok("reclaim_items", {{"itemIds", {item["id"]}}});
  ASSERT_EQ(outcome["records"].size(), 1u);
  EXPECT_TRUE(outcome["records"][0]["success"].get<bool>()) << outcome.dump();
  EXPECT_EQ(outcome["records"][0]["sizeBytes"], bytes);
}

TEST_F(StrangeTree, AChainTwoThousandFoldersDeepIsMeasuredInFull) {
  expect_chain_measured_in_full("d", 2000, /*beyond_path_max=*/false);
}

// About 5,000 bytes of path below node_modules.
TEST_F(StrangeTree, APathLongerThanPathMaxIsMeasuredInFull) {
  expect_chain_measured_in_full(std::string(250, 'n'), 20, /*beyond_path_max=*/true);
}

TEST_F(StrangeTree, AFolderChainUnderTheRootIsListedOnlyToTheDepthLimit) {
  const std::string chain = root + "/chain";
  make_dirs(chain);
  make_folder_chain(chain, "c", 2000, "notes.txt", 10);
  make_js_project(chain + "/c/c/c", 10);                            // depth 4: found
  make_js_project(root + "/" + std::string(16, 'x') + "/app", 10);  // a sibling project

  const Json results = scan();
  EXPECT_EQ(results["items"].size(), 2u) << results.dump();
  EXPECT_NE(item_at(results, chain + "/c/c/c/node_modules"), nullptr);
  // Folders the project search cannot list are skipped, not counted.
  EXPECT_EQ(results["summary"]["inaccessibleCount"], 0);
}

TEST_F(StrangeTree, NamesWithNewlinesAndInvalidUtf8) {
  // A newline is a valid name byte and valid JSON text: the item is kept.
  const std::string lines_project = root + "/two\nlines";
  const std::string node_modules = make_js_project(lines_project, 0);
  write_file_of_size(node_modules + "/a\nb.js", 3000);
  write_file_of_size(node_modules + "/\xff\xfe.js", 3000);  // measured, never written out
  // A project whose own path is not UTF-8 cannot be shown or stored, so it
  // is counted as unreadable instead of breaking the results.
  make_js_project(root + "/bad\xff", 3000);

  const Json results = scan();
  ASSERT_EQ(results["items"].size(), 1u) << results.dump();
  const Json& item = results["items"][0];
  EXPECT_EQ(item["path"], node_modules);
  EXPECT_EQ(item["projectPath"], lines_project);
  EXPECT_EQ(item["name"], "two\nlines");
  EXPECT_EQ(item["sizeBytes"],
            allocated_bytes(node_modules + "/a\nb.js") + allocated_bytes(node_modules + "/\xff\xfe.js"));
  EXPECT_FALSE(item.contains("accessError"));
  EXPECT_EQ(results["summary"]["inaccessibleCount"], 1);
  EXPECT_NO_THROW((void)h.ok("get_scan_results").dump());
}

TEST_F(StrangeTree, PipesAndSocketsAreCountedWithoutBeingOpened) {
  const std::string node_modules = make_js_project(root + "/app", 0);
  write_file_of_size(node_modules + "/index.js", 3000);
  make_fifo(node_modules + "/pipe");
  make_socket(node_modules + "/sock");
  make_dirs(node_modules + "/.bin");
  make_fifo(node_modules + "/.bin/fifo");
  // Pipes where the project search looks at files: a package.json, a
  // lockfile and a node_modules that are pipes. Opening any of them for
  // reading would block the scan.
  make_dirs(root + "/piped/node_modules");
  make_fifo(root + "/piped/package.json");
  make_fifo(root + "/app/package-lock.json");
  write_file(root + "/other/package.json", "{}");
  make_fifo(root + "/other/node_modules");

  const Json results = scan();
  ASSERT_EQ(results["items"].size(), 1u) << results.dump();
  const Json& item = results["items"][0];
  EXPECT_EQ(item["sizeBytes"], allocated_bytes(node_modules + "/index.js"));
  EXPECT_EQ(item["hasLockfile"], false);
  EXPECT_FALSE(item.contains("accessError"));
  EXPECT_EQ(results["summary"]["inaccessibleCount"], 0);
}

}  // namespace
}  // namespace quillbay::testing
