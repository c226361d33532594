#include "scanners/progress.h"

#include <gtest/gtest.h>

#include "support/fixture_tree.h"
#include "support/recording_sink.h"

namespace quillbay::scanners {
namespace {

using domain::Json;

// The id is derived from the path, so items at different paths differ in id unless a test
// overwrites it.
domain::ScanItem item_at(std::string path, std::uint64_t size) {
  domain::ScanItem item;
  item.id = "id:" + path;
  item.path = std::move(path);
  item.size_bytes = size;
  return item;
}

// A cancel flag that no test here raises, for contexts that must keep sending events.
std::atomic<bool> never{false};

// Zero gives no note; a count of 1 takes "entry", and every other count takes "entries".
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

TEST(ProgressContext, AnnouncesEachItemWithTheCountersAsTheyStand) {
  testing::RecordingSink sink;
  ProgressContext progress(42, sink, never);
  progress.announce(kJavaScriptPhase, "/root");
  progress.count_item(kJavaScriptPhase, item_at("/root/a/node_modules", 100));
  progress.count_item(kJavaScriptPhase, item_at("/root/b/node_modules", 30));
  // An announce without a path gives an event with no currentPath key, and the counters keep their
  // totals of 2 items and 130 bytes.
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
      {{"scanId", 42}, {"phase", "Scanning Xcode DerivedData"}, {"itemsDiscovered", 2}, {"bytesDiscovered", 130}},
  };
  EXPECT_EQ(sink.progress(), expected);
  // Events from announce and from count_item share this one name.
  for (const auto& event : sink.events()) EXPECT_EQ(event.name, "scan://progress");
}

// Items found again or found inside others never make a counter go back:
// each event, sent as its item is found, already counts what the scan keeps.
TEST(ProgressContext, CountersOnlyGrowAndCountWhatIsKept) {
  struct Step {
    domain::ScanItem item;
    std::uint64_t items;  // the counters in the item's event
    std::uint64_t bytes;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  domain::ScanItem same_id_elsewhere = item_at("/b", 70);
  // With its id overwritten, "/b" looks like the "/a" already counted, so its step expects the
  // counters to stay at 1 item and 10 bytes.
  same_id_elsewhere.id = "id:/a";
  // Worked case, "an item holding counted ones": the two targets give 2 items and 50 bytes, and
  // /elsewhere raises that to 3 and 55. /cache then replaces the two targets, so bytes become 5 +
  // 100 = 105, while items stay at 3 rather than fall. /cache/c, which lies inside /cache, adds
  // nothing. In the last case, "/a//b/./c" is expected to count as inside "/a/b", but "/a/bc" is
  // not.
  const Case cases[] = {
      {"separate items add up", {{item_at("/a", 10), 1, 10}, {item_at("/b", 5), 2, 15}}},
      {"an id found again adds nothing", {{item_at("/a", 10), 1, 10}, {same_id_elsewhere, 1, 10}}},
      {"an item inside a counted one adds nothing",
       {{item_at("/cache", 100), 1, 100}, {item_at("/cache/p/target", 40), 1, 100}, {item_at("/other", 1), 2, 101}}},
      {"an item holding counted ones takes their place",
       {{item_at("/cache/a/target", 30), 1, 30},
        {item_at("/cache/b/target", 20), 2, 50},
        {item_at("/elsewhere", 5), 3, 55},
        {item_at("/cache", 100), 3, 105},
        {item_at("/cache/c", 7), 3, 105}}},
      {"one inside the other, in turn",
       {{item_at("/h/.cache/x/p/node_modules", 10), 1, 10},
        {item_at("/h/.cache/x", 25), 1, 25},
        {item_at("/h/.cache", 60), 1, 60}}},
      {"an outer item measuring less than its inner ones adds no bytes",
       {{item_at("/store/v1", 50), 1, 50}, {item_at("/store", 20), 1, 50}}},
      {"a sibling with a longer name is not inside",
       {{item_at("/a/b", 10), 1, 10}, {item_at("/a/bc", 3), 2, 13}, {item_at("/a//b/./c", 4), 2, 13}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingSink sink;
    ProgressContext progress(1, sink, never);
    // Every step uses one phase, so only the counters and the path vary between events.
    for (const Step& step : c.steps) progress.count_item(kToolCachesPhase, step.item);
    const auto events = sink.progress();
    // count_item sends one event for each call, even when the item adds nothing to the counters.
    ASSERT_EQ(events.size(), c.steps.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i]["currentPath"], c.steps[i].item.path);
      EXPECT_EQ(events[i]["itemsDiscovered"], c.steps[i].items) << i;
      EXPECT_EQ(events[i]["bytesDiscovered"], c.steps[i].bytes) << i;
    }
    // After the last step, the context's counters must match the counters in the last event.
    EXPECT_EQ(progress.items_discovered(), c.steps.back().items);
    EXPECT_EQ(progress.bytes_discovered(), c.steps.back().bytes);
  }
}

TEST(ProgressContext, SendsNothingOnceCancelledButKeepsCounting) {
  testing::RecordingSink sink;
  std::atomic<bool> cancel{false};
  ProgressContext progress(5, sink, cancel);
  progress.count_item(kArchivesPhase, item_at("/a.xcarchive", 3));
  // The flag is raised between two calls. The second item still brings the totals to 2 items and 3
  // + 4 = 7 bytes, but it sends no event, and neither does the announce that follows.
  cancel = true;
  progress.count_item(kArchivesPhase, item_at("/b.xcarchive", 4));
  progress.announce(kToolCachesPhase, std::nullopt);
  ASSERT_EQ(sink.progress().size(), 1u);
  EXPECT_EQ(sink.progress()[0]["currentPath"], "/a.xcarchive");
  EXPECT_EQ(progress.items_discovered(), 2u);
  EXPECT_EQ(progress.bytes_discovered(), 7u);
}

TEST(ProgressContext, DropsAnEventWhosePathIsNotUtf8ButStillCounts) {
  testing::RecordingSink sink;
  ProgressContext progress(1, sink, never);
  // The "\xff" byte makes both paths invalid UTF-8, so both events are dropped while the item is
  // still counted.
  progress.announce(kJavaScriptPhase, "/bad\xff");
  progress.count_item(kArchivesPhase, item_at("/bad\xff/A.xcarchive", 5));
  EXPECT_TRUE(sink.events().empty());
  EXPECT_EQ(progress.items_discovered(), 1u);
  EXPECT_EQ(progress.bytes_discovered(), 5u);
}

}  // namespace
}  // namespace quillbay::scanners
