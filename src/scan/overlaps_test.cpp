/*
 * Tests drop_nested_items with items that carry only paths. items_at builds items from paths and
 * paths_of reads the paths back. Each case compares, in order, what stays in the vector and what
 * is returned.
 */
#include "scan/overlaps.h"

#include <gtest/gtest.h>

namespace quillbay::scan {
namespace {

std::vector<domain::ScanItem> items_at(const std::vector<std::string>& paths) {
  std::vector<domain::ScanItem> items;
  for (const std::string& path : paths) {
    domain::ScanItem item;
    item.path = path;
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> paths_of(const std::vector<domain::ScanItem>& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item.path);
  return paths;
}

TEST(DropNestedItems, KeepsTheOuterItemOfEveryNesting) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
  };
  const Case cases[] = {
      {{"/p/build/web/node_modules", "/p/build"}, {"/p/build"}, {"/p/build/web/node_modules"}},
      {{"/p/.tox", "/p/.tox/py312"}, {"/p/.tox"}, {"/p/.tox/py312"}},
      {{"/a/b", "/a/bc", "/a/b//c/d", "/a/b/./e"}, {"/a/b", "/a/bc"}, {"/a/b//c/d", "/a/b/./e"}},
      {{"/x/one", "/x/two", "/y"}, {"/x/one", "/x/two", "/y"}, {}},
      {{"/same", "/same"}, {"/same", "/same"}, {}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    auto items = items_at(c.paths);
    const auto dropped = drop_nested_items(items);
    EXPECT_EQ(paths_of(items), c.kept);
    EXPECT_EQ(paths_of(dropped), c.dropped);
  }
}

// A gathering item's own path is its project folder, which other items lie
// in; only the folders it would move count.
TEST(DropNestedItems, AGatheringItemCountsByItsParts) {
  auto items = items_at({"/p", "/p/web/node_modules", "/q", "/q/.venv"});
  items[0].parts = items_at({"/p/pkg/__pycache__", "/p/__pycache__"});
  items[2].parts = items_at({"/q/.venv/lib/__pycache__"});
  // /p's parts lie above nothing, so /p and /p/web/node_modules stay. /q's part lies inside
  // /q/.venv, so /q is dropped and .venv stays.
  const auto dropped = drop_nested_items(items);
  EXPECT_EQ(paths_of(items), (std::vector<std::string>{"/p", "/p/web/node_modules", "/q/.venv"}));
  EXPECT_EQ(paths_of(dropped), std::vector<std::string>{"/q"});
}

}  // namespace
}  // namespace quillbay::scan
