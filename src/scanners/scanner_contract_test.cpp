// What every scanner that measures folders one by one promises, checked for
// each of them from one table: the item and its event, a cancel while
// measuring, and a folder that vanished between being found and measured.
// Each scanner's own texts and naming rules are tested beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "domain/item_id.h"
#include "posix/file_system.h"
#include "scanners/project_walk.h"
#include "scanners/xcode.h"
#include "support/fixture_tree.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "walk/walk.h"

namespace quillbay::scanners {
namespace {

using domain::Json;
using testing::TempDir;

// Cancel flag that is never raised; run() uses it when a test passes none of its own.
std::atomic<bool> never{false};
// Arbitrary scan id, expected back as scanId in each progress event.
constexpr std::uint64_t kScanId = 5;

// One row of the contract table: how to build a fixture item under a base folder, how to scan that
// base, and the category and phase text the scanner must report.
struct Scanner {
  const char* label;
  domain::ScanCategory category;
  const char* phase;
  bool time_is_the_folders;  // else the project's, which outlives the folder
  // Makes one item named `name` of about `bytes` under `base` (the scan root
  // or the home folder) and gives the item's path.
  std::function<std::string(const std::string& base, const std::string& name, std::size_t bytes)> make;
  std::function<ScannerOutput(const std::string& base, const std::atomic<bool>& cancel, ProgressContext&)> run;
};

// The first two rows run the same project_walk::scan_items and expect the same phase text; only
// the fixture, the category and time_is_the_folders differ. The DerivedData fixture takes base and
// name apart instead of a joined path.
const Scanner kScanners[] = {
    {"node_modules", domain::ScanCategory::NodeModules, "Scanning JavaScript projects", false,
     [](const std::string& base, const std::string& name, std::size_t bytes) {
       return testing::make_js_project(base + "/" + name, bytes);
     },
     [](const std::string& base, const std::atomic<bool>& cancel, ProgressContext& progress) {
       return project_walk::scan_items(base, cancel, progress);
     }},
    {"Rust target", domain::ScanCategory::BuildOutput, "Scanning JavaScript projects", true,
     [](const std::string& base, const std::string& name, std::size_t bytes) {
       return testing::make_rust_project(base + "/" + name, bytes);
     },
     [](const std::string& base, const std::atomic<bool>& cancel, ProgressContext& progress) {
       return project_walk::scan_items(base, cancel, progress);
     }},
    {"DerivedData", domain::ScanCategory::XcodeDerivedData, "Scanning Xcode DerivedData", true,
     [](const std::string& base, const std::string& name, std::size_t bytes) {
       return testing::make_derived_data(base, name, bytes);
     },
     [](const std::string& base, const std::atomic<bool>& cancel, ProgressContext& progress) {
       return xcode::scan_derived_data(base, cancel, progress);
     }},
};

// One cancel flag goes both to the ProgressContext, which reports to the sink under kScanId, and
// to the scanner, so a flag raised from the sink is the one the scanner was given.
ScannerOutput run(const Scanner& scanner, const std::string& base, testing::RecordingSink& sink,
                  const std::atomic<bool>& cancel = never) {
  ProgressContext progress(kScanId, sink, cancel);
  return scanner.run(base, cancel, progress);
}

TEST(ScannerContract, BuildsAMeasuredItemAndItsEvent) {
  for (const Scanner& scanner : kScanners) {
    SCOPED_TRACE(scanner.label);
    TempDir dir;
    const std::string path = scanner.make(dir / "base", "App", 20000);
    testing::RecordingSink sink;
    const ScannerOutput output = run(scanner, dir / "base", sink);

    ASSERT_EQ(output.items.size(), 1u);
    const domain::ScanItem& item = output.items[0];
    // The expected size comes from a separate walk::dir_size of the item's path, not from the
    // scanner, and must exceed the 20000 bytes the fixture was asked for.
    const auto size = walk::dir_size(path, never);
    const auto identity = posix::dir_identity(path);
    ASSERT_TRUE(identity);
    EXPECT_GT(size.bytes, 20000u);
    // The id must be the one domain::item_id derives from the category and the item path.
    EXPECT_EQ(item.id, domain::item_id(scanner.category, path));
    EXPECT_EQ(item.category, scanner.category);
    EXPECT_EQ(item.path, path);
    EXPECT_EQ(item.size_bytes, size.bytes);
    EXPECT_TRUE(item.last_modified_ms.has_value());
    EXPECT_TRUE(item.eligible);
    EXPECT_TRUE(item.cleanup_supported);
    EXPECT_EQ(item.access_error, std::nullopt);
    EXPECT_EQ(item.path_dev, identity->dev);
    EXPECT_EQ(item.path_ino, identity->ino);
    EXPECT_EQ(output.unreadable, 0u);
    // One item gives exactly one progress event, whose totals are the running counts after it: 1
    // item, the measured bytes, and the item's path as currentPath.
    const Json event = {{"scanId", kScanId},
                        {"phase", scanner.phase},
                        {"itemsDiscovered", 1},
                        {"bytesDiscovered", size.bytes},
                        {"currentPath", path}};
    ASSERT_EQ(sink.events().size(), 1u);
    EXPECT_EQ(sink.events()[0].name, "scan://progress");
    EXPECT_EQ(sink.events()[0].payload, event);
  }
}

TEST(ScannerContract, CancellingWhileMeasuringKeepsTheItemsMeasuredBefore) {
  for (const Scanner& scanner : kScanners) {
    SCOPED_TRACE(scanner.label);
    TempDir dir;
    // Four items of 1000 bytes each; the run without cancelling first records how each item looks
    // when measured in full.
    for (const char* name : {"A", "B", "C", "D"}) scanner.make(dir / "base", name, 1000);
    testing::RecordingSink whole_sink;
    const ScannerOutput whole = run(scanner, dir / "base", whole_sink);
    ASSERT_EQ(whole.items.size(), 4u);

    std::atomic<bool> cancel{false};
    testing::RecordingSink sink;
    // Cancel is raised from the sink at its second event, so measuring stops after two items and
    // no third event is sent.
    sink.raise_on_event(2, cancel);
    const ScannerOutput output = run(scanner, dir / "base", sink, cancel);
    ASSERT_EQ(output.items.size(), 2u);
    // The kept items equal the first two of the full run, in the same order, so cancelling drops
    // later items instead of altering earlier ones.
    EXPECT_EQ(output.items[0], whole.items[0]);
    EXPECT_EQ(output.items[1], whole.items[1]);
    EXPECT_EQ(sink.events().size(), 2u);

    // With the flag raised before the run starts, nothing is measured and no event at all is sent.
    std::atomic<bool> raised{true};
    testing::RecordingSink quiet;
    EXPECT_TRUE(run(scanner, dir / "base", quiet, raised).items.empty());
    EXPECT_TRUE(quiet.events().empty());
  }
}

TEST(ScannerContract, AFolderThatVanishedBeforeMeasuringIsNotEligible) {
  for (const Scanner& scanner : kScanners) {
    SCOPED_TRACE(scanner.label);
    TempDir dir;
    const std::string first = scanner.make(dir / "base", "A", 5000);
    const std::string second = scanner.make(dir / "base", "B", 5000);
    testing::RecordingSink sink;
    // Once one is measured, the other disappears.
    std::string removed;
    // At the first event the other of the two folders is removed; which one depends on which
    // folder the scanner measured first.
    sink.set_hook([&](std::size_t count, const testing::RecordingSink::Event& event) {
      if (count != 1) return;
      removed = event.payload["currentPath"] == first ? second : first;
      std::filesystem::remove_all(removed);
    });
    const ScannerOutput output = run(scanner, dir / "base", sink);
    ASSERT_EQ(output.items.size(), 2u);
    // The removed folder is measured second yet still reported, with size 0, one unreadable entry,
    // and neither eligible nor cleanup supported.
    const domain::ScanItem& gone = output.items[1];
    EXPECT_EQ(gone.path, removed);
    EXPECT_EQ(gone.size_bytes, 0u);
    EXPECT_EQ(gone.access_error, "1 entry could not be read, so the size shown is a lower bound.");
    EXPECT_FALSE(gone.eligible);
    EXPECT_FALSE(gone.cleanup_supported);
    // For node_modules the time comes from the project, which still exists, so the time is left
    // unchecked there.
    if (scanner.time_is_the_folders) {
      EXPECT_EQ(gone.last_modified_ms, std::nullopt);
    }
    EXPECT_EQ(gone.path_dev, std::nullopt);
    EXPECT_EQ(gone.path_ino, std::nullopt);
    EXPECT_EQ(output.unreadable, 1u);
    // Both folders, the vanished one included, still produce one progress event each.
    EXPECT_EQ(sink.progress().size(), 2u);
  }
}

}  // namespace
}  // namespace quillbay::scanners
