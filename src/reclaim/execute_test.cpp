/*
 * Tests the Trash reclaim run, the progress slot and the reclaim hold. The reclaim test moves five
 * fixture projects into a folder-backed Trash. It breaks one item's identity and clears the scan
 * roots before the last item, then checks the records, the totals, the shared timestamp, a
 * snapshot taken mid-run, and that the roots are read once per item. The other tests check that a
 * slot whose publish failed reads as empty and is not written again, and that only one hold exists
 * at a time.
 */
#include "reclaim/execute.h"

#include <gtest/gtest.h>

#include "domain/item_id.h"
#include "posix/file_system.h"
#include "reclaim/hold.h"
#include "support/app_harness.h"
#include "support/failing_allocation.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace quillbay::reclaim {
namespace {

domain::ScanItem scanned(const std::string& project) {
  domain::ScanItem item;
  item.category = domain::ScanCategory::NodeModules;
  item.path = project + "/node_modules";
  item.project_path = project;
  item.id = domain::item_id(item.category, item.path);
  item.eligible = item.cleanup_supported = true;
  item.size_bytes = 7;
  // The identity is read from disk, so the project's node_modules folder must exist before this is
  // called.
  const auto identity = posix::dir_identity(item.path);
  domain::record_identity(item, *identity);
  return item;
}

TEST(ReclaimRun, PublishesTheOutcomeAfterEveryItemAndStampsOneTime) {
  testing::TempDir dir;
  std::vector<domain::ScanItem> items;
  for (int i = 0; i < 5; ++i) {
    const std::string project = dir / ("root/p" + std::to_string(i));
    testing::make_js_project(project, 4096);
    items.push_back(scanned(project));
  }
  // Without the inode, validation refuses item 1 before any measuring or moving.
  items[1].path_ino.reset();  // fails validation
  testing::FolderTrash trash(dir / "trash");
  ProgressSlot slot;
  std::optional<ReclaimOutcome> after_three;
  std::vector<std::string> roots{dir / "root"};
  int root_reads = 0;
  ReclaimRun run{items,
                 dir / "home",
                 [&] {
                   ++root_reads;
                   return roots;
                 },
                 trash,
                 slot,
                 {},
                 {}};
  run.hooks.before_item = [&](std::size_t index) {
    // Taken before item 3 starts, so it holds the records of items 0 to 2.
    if (index == 3) after_three = slot.snapshot();
    if (index == 4) roots.clear();  // a root removed mid-run affects the items after it
  };
  const ReclaimOutcome outcome = reclaim_items_with_progress(run);

  ASSERT_EQ(outcome.records.size(), 5u);
  // Five reads show that the roots are read afresh for every item, even the one that fails
  // validation.
  EXPECT_EQ(root_reads, 5);
  const std::uint64_t freed = outcome.records[0].size_bytes;
  EXPECT_GT(freed, 0u);
  EXPECT_EQ(outcome.records[1].error, "Item identity is missing; rescan and try again.");
  EXPECT_EQ(outcome.records[1].size_bytes, 7u);  // the scan's size for a failure
  EXPECT_EQ(outcome.records[4].error, "The item is no longer inside a configured scan folder.");
  // Items 0, 2 and 3 succeed. Every project was made alike, so each frees the same amount as item
  // 0.
  EXPECT_EQ(outcome.reclaimed_bytes, 3 * freed);
  EXPECT_EQ(outcome.failed_count, 2u);
  for (const auto& record : outcome.records) EXPECT_EQ(record.timestamp_ms, outcome.records[0].timestamp_ms);

  ASSERT_TRUE(after_three.has_value());
  EXPECT_EQ(after_three->records.size(), 3u);
  // Items 0 and 2 had been moved and item 1 had failed by then.
  EXPECT_EQ(after_three->reclaimed_bytes, 2 * freed);
  EXPECT_EQ(after_three->failed_count, 1u);
  EXPECT_EQ(slot.snapshot(), outcome);
}

TEST(ProgressSlot, AnUnusableSlotReadsAsEmptyAndIsNotWritten) {
  ProgressSlot slot;
  EXPECT_EQ(slot.snapshot(), ReclaimOutcome{});
  ReclaimOutcome outcome;
  // The long path makes copying the record allocate, which the failing allocator below can then
  // interrupt.
  outcome.records.push_back({"id",
                             1,
                             "/a/path/longer/than/any/short/string/buffer",
                             domain::ScanCategory::NodeModules,
                             5,
                             true,
                             {},
                             {},
                             {},
                             {},
                             {},
                             {}});
  outcome.reclaimed_bytes = 5;
  slot.publish(outcome);
  EXPECT_EQ(slot.snapshot(), outcome);
  EXPECT_FALSE(slot.unusable());

  outcome.records.push_back(outcome.records.front());
  {
    const testing::FailAllocations out_of_memory;
    // Allocation fails while the second record is copied, leaving the slot half written.
    EXPECT_THROW(slot.publish(outcome), std::bad_alloc);  // copying into the slot fails midway
  }
  EXPECT_TRUE(slot.unusable());
  EXPECT_EQ(slot.snapshot(), ReclaimOutcome{});
  // Once the slot is unusable, even a publish that could succeed leaves it empty.
  slot.publish(outcome);  // no longer written
  EXPECT_EQ(slot.snapshot(), ReclaimOutcome{});
}

TEST(HoldReclaiming, OneHoldAtATimeReleasedOnlyByItsLastOwner) {
  auto activity = std::make_shared<ReclaimActivity>();
  EXPECT_FALSE(activity->in_progress());
  {
    auto first = HoldReclaiming::acquire(activity);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(activity->in_progress());
    // A second acquire fails while the first hold is alive.
    EXPECT_FALSE(HoldReclaiming::acquire(activity).has_value());
    {
      const HoldReclaiming moved = std::move(*first);
      // Resetting the moved-from optional must not end the activity that the moved hold still
      // owns.
      first.reset();  // the moved-from hold releases nothing
      EXPECT_TRUE(activity->in_progress());
    }
    // The activity ends only when the moved hold, its last owner, is destroyed.
    EXPECT_FALSE(activity->in_progress());
  }
  EXPECT_TRUE(HoldReclaiming::acquire(activity).has_value());
}

}  // namespace
}  // namespace quillbay::reclaim
