/*
 * Checks the too-important rule with a home of "/home/ann" against the root, its children, the
 * home, the home's ancestors, and paths below or beside them.
 */
#include "domain/places.h"

#include <gtest/gtest.h>

namespace quillbay::domain {
namespace {

TEST(Places, TooImportantAreTheRootItsChildrenTheHomeAndItsAncestors) {
  // "/home/annex" shares only leading characters with the home, not whole components, so it may be
  // moved.
  const std::pair<const char*, bool> cases[] = {
      {"/", true},
      {"/usr", true},
      {"/home", true},
      {"/home/ann", true},
      {"/home/ann/", true},
      {"/home/ann/Documents", false},
      {"/home/annex", false},
      {"/usr/lib", false},
      {"/home/ann/Library/Developer/Xcode/DerivedData/Shop-abcdefgh", false},
  };
  for (const auto& [path, important] : cases) {
    EXPECT_EQ(is_too_important_to_move(path, "/home/ann"), important) << path;
  }
}

}  // namespace
}  // namespace quillbay::domain
