#include "scanners/progress.h"

#include <gtest/gtest.h>

#include "support/fixture_tree.h"
#include "support/recording_sink.h"

namespace quillbay::scanners {
namespace {

using domain::Json;

domain::ScanItem item_at(std::string path, std::uint64_t size) {
  domain::ScanItem item;
  item.path = std::move(path);
  item.size_bytes = size;
  return item;
}

TEST(LowerBoundNote, CountsEntriesWithTheRightNoun) {
  const struct {
    std::uint64_t unreadable;
    std::optional<std::string> note;
  } cases[] = {
      {0, std::nullopt},
      {1, "1 entry could not be read, so the size shown is a lower bound."},
      {2, "2 entries could not be read, so the size shown is a lower bound."},
      {11, "11 entries could not be read, so the size shown is a lower bound."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lower_bound_note(c.unreadable), c.note) << c.unreadable;
  }
}

TEST(ProgressContext, CountsItemsAndTakesDiscardedOnesBack) {
  testing::RecordingSink sink;
  ProgressContext progress(42, sink);
  progress.announce(kJavaScriptPhase, "/root");
  progress.count_item(kJavaScriptPhase, item_at("/root/a/node_modules", 100));
  progress.count_item(kJavaScriptPhase, item_at("/root/b/node_modules", 30));
  progress.uncount_item(item_at("/root/a/node_modules", 100));
  progress.announce(kDerivedDataPhase, std::nullopt);

  const std::vector<Json> expected = {
      {{"scanId", 42},
       {"phase", "Scanning JavaScript projects"},
       {"itemsDiscovered", 0},
       {"bytesDiscovered", 0},
       {"currentPath", "/root"}},
      {{"scanId", 42},
       {"phase", "Scanning JavaScript projects"},
       {"itemsDiscovered", 1},
       {"bytesDiscovered", 100},
       {"currentPath", "/root/a/node_modules"}},
      {{"scanId", 42},
       {"phase", "Scanning JavaScript projects"},
       {"itemsDiscovered", 2},
       {"bytesDiscovered", 130},
       {"currentPath", "/root/b/node_modules"}},
      // The correction shows in the next event; it emits none of its own.
      {{"scanId", 42}, {"phase", "Scanning Xcode DerivedData"}, {"itemsDiscovered", 1}, {"bytesDiscovered", 30}},
  };
  EXPECT_EQ(sink.progress(), expected);
  for (const auto& event : sink.events()) EXPECT_EQ(event.name, "scan://progress");
  EXPECT_EQ(progress.items_discovered(), 1u);
  EXPECT_EQ(progress.bytes_discovered(), 30u);
}

TEST(ProgressContext, DropsAnEventWhosePathIsNotUtf8ButStillCounts) {
  testing::RecordingSink sink;
  ProgressContext progress(1, sink);
  progress.announce(kJavaScriptPhase, "/bad\xff");
  progress.count_item(kArchivesPhase, item_at("/bad\xff/A.xcarchive", 5));
  EXPECT_TRUE(sink.events().empty());
  EXPECT_EQ(progress.items_discovered(), 1u);
  EXPECT_EQ(progress.bytes_discovered(), 5u);
}

}  // namespace
}  // namespace quillbay::scanners
