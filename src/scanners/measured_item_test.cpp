/*
 * Checks measured_item against a table of kind rows: movability must need both a movable row and a
 * read identity, and the rule's texts and the folder's measure must pass through unchanged.
 */
#include "scanners/measured_item.h"

#include <gtest/gtest.h>

namespace quillbay::scanners {
namespace {

using domain::ScanCategory;

TEST(MeasuredItem, MovableOnlyForAMovableRowWithTheFoldersIdentity) {
  domain::DirIdentity identity;
  identity.dev = 1;
  identity.ino = 2;
  struct Case {
    const char* kind;
    ScanCategory category;
    bool with_identity;
    bool movable;
    bool carries_kind;
  };
  // The rows mix a movable rule with and without an identity, a row that is not movable, and rows
  // whose items carry their kind; the expected movability is true only for a movable row given an
  // identity.
  const Case cases[] = {
      {"node", ScanCategory::NodeModules, true, true, false},
      {"node", ScanCategory::NodeModules, false, false, false},
      {"xcode-archive", ScanCategory::XcodeArchives, true, false, false},
      {"cargo", ScanCategory::BuildOutput, true, true, true},
      {"tagged-cache", ScanCategory::ToolCache, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const kinds::KindRule& rule = *kinds::find_rule(c.kind);
    walk::DirSize size;
    size.bytes = 300;
    // Two unreadable entries make the size a lower bound, so every case expects an access note.
    size.unreadable = 2;
    const auto id = c.with_identity ? std::optional(identity) : std::nullopt;
    const domain::ScanItem item = measured_item(rule, c.category, {"/p/folder", "name", size, id, 7});
    EXPECT_EQ(item.category, c.category);
    EXPECT_EQ(item.eligible, c.movable);
    EXPECT_EQ(item.cleanup_supported, c.movable);
    EXPECT_EQ(item.path_dev.has_value(), c.with_identity);
    EXPECT_EQ(item.kind.has_value(), c.carries_kind);
    EXPECT_EQ(item.safety, rule.safety);
    EXPECT_EQ(item.explanation, rule.explanation);
    // A row with nothing to say about getting it back gives no hint at all.
    EXPECT_EQ(item.regenerate_hint.has_value(), !rule.regenerate_hint.empty());
    EXPECT_EQ(item.size_bytes, 300U);
    EXPECT_EQ(item.last_modified_ms, 7U);
    EXPECT_TRUE(item.access_error.has_value()) << "the size is a lower bound";
  }
}

}  // namespace
}  // namespace quillbay::scanners
