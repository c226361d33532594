/*
 * Checks component-wise equality, containment by whole components, and parent, last component,
 * parent reference and join, each on small hand-made paths.
 */
#include "domain/paths.h"

#include <gtest/gtest.h>

namespace quillbay::domain {
namespace {

TEST(Paths, EqualityIgnoresRepeatedAndTrailingSeparatorsAndDots) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // "/a/../b" differs from "/b" because ".." is kept as a component, and "a/b" differs from "/a/b"
  // because only the absolute path starts with "/".
  const Case cases[] = {
      {"/a/b", "/a/b/", true},  {"/a//b", "/a/b", true}, {"/a/./b", "/a/b", true}, {"/a/B", "/a/b", false},
      {"/a/../b", "/b", false}, {"a/b", "/a/b", false},  {"/", "//", true},
  };
  for (const Case& c : cases) EXPECT_EQ(paths_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(Paths, ContainmentIsByWholeComponents) {
  EXPECT_TRUE(path_is_within("/a/b", "/a/b"));
  EXPECT_TRUE(path_is_within("/a/b/c", "/a/b/"));
  EXPECT_FALSE(path_is_within("/a/bc", "/a/b"));
  EXPECT_FALSE(path_is_within("/a", "/a/b"));
  EXPECT_TRUE(path_is_within("/anything", "/"));
}

TEST(Paths, ParentLastComponentAndTraversal) {
  EXPECT_EQ(parent_path("/a/b/"), "/a");
  EXPECT_EQ(parent_path("/a"), "/");
  EXPECT_FALSE(parent_path("/").has_value());
  // A single relative component has no parent.
  EXPECT_FALSE(parent_path("quillbay.json").has_value());
  EXPECT_EQ(last_component("/a/node_modules/"), "node_modules");
  EXPECT_EQ(last_component("/"), "");
  EXPECT_TRUE(has_parent_reference("/u/app/../app/node_modules"));
  EXPECT_FALSE(has_parent_reference("/u//app/./node_modules"));
  EXPECT_EQ(join_path("/", "a"), "/a");
  EXPECT_EQ(join_path("/x", "a"), "/x/a");
}

}  // namespace
}  // namespace quillbay::domain
