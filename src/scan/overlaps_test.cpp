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

}  // namespace
}  // namespace quillbay::scan
