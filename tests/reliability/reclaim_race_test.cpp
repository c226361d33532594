// Reclaims racing a second thread that keeps swapping the target folder (a
// node_modules, a Rust build folder or a tool cache) for a symbolic link to
// a folder outside every scan root and for a new folder, thousands of times. Whatever the interleaving, nothing outside
// the project may move, and every record must be either a success that
// moved the scanned folder itself or one of the known refusals. Restores
// race a thread that keeps making a new folder at the original path (what
// it makes is never replaced) and one that swaps the parent folder for a
// link (the folder never lands where the link points).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "domain/item_id.h"
#include "platform/linux/freedesktop_trash.h"
#include "posix/file_system.h"
#include "reclaim/execute.h"
#include "reclaim/restore.h"
#include "scanners/cache_tag.h"
#include "scanners/source_tree.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace quillbay::testing {
namespace {

// Every message validation and the move may leave in a failed record.
const std::vector<std::string> kKnownRefusals = {
    "The item no longer exists at its original location.",
    "The path is now a symlink; refusing to follow it.",
    "The item is no longer a directory.",
    "The item at this path changed since the scan; not removing.",
    "The path became a symlink during validation; refusing to continue.",
    "The path changed during validation; refusing to continue.",
    "The path no longer looks like a node_modules directory.",
    "The owning project no longer has a package.json; not removing.",
    "The item is no longer inside a configured scan folder.",
    "Refusing to remove a protected directory.",
    "The folder no longer holds CACHEDIR.TAG; not removing.",
    "The path no longer looks like a build folder of this project.",
    "The owning project no longer has a Cargo.toml; not removing.",
    "The folder is no longer where this tool keeps its cache.",
    "The path became a symlink; refusing to follow it.",
    "The path changed after validation; refusing to continue.",
    "The folder no longer holds what its build tool writes there; not removing.",
    "The folder no longer holds what this tool keeps in its cache; not removing.",
    std::string(scanners::kCannotCheckMessage),
    std::string(scanners::kSourceTreeMessage),
};
const std::vector<std::string> kKnownRefusalPrefixes = {"Could not inspect item: ", "Could not move to Trash: "};

bool is_known_refusal(const std::string& message) {
  if (std::ranges::find(kKnownRefusals, message) != kKnownRefusals.end()) return true;
  return std::ranges::any_of(kKnownRefusalPrefixes,
                             [&](const std::string& prefix) { return message.starts_with(prefix); });
}

// Exchanges each target with one of its parked entries at random (an
// atomic swap of two names, so the target never goes missing), as fast as
// it can between resume() and pause(). One thread for a whole test, so that
// swapping is already under way when a reclaim starts.
class Swapper {
 public:
  struct Target {
    std::string path;
    std::vector<std::string> parked;
  };

  Swapper() : thread_([this] { run(); }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }

  // REQUIRES: paused.
  void resume(std::vector<Target> targets) {
    targets_ = std::move(targets);
    active_ = true;
  }
  // Returns once no exchange is in flight and none will start.
  void pause() {
    active_ = false;
    const long generation = ++pause_generation_;
    while (acknowledged_generation_ != generation) std::this_thread::yield();
  }
  long swaps() const { return swaps_; }

 private:
  void run() {
    std::mt19937 random(20240501);
    while (!stop_) {
      if (!active_) {
        acknowledged_generation_ = pause_generation_.load();
        std::this_thread::yield();
        continue;
      }
      for (const Target& target : targets_) {
        const std::string& other = target.parked[random() % target.parked.size()];
        if (::renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, target.path.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
      }
      // Vary the rhythm so that swaps land between different checks.
      if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 20));
    }
  }

  std::vector<Target> targets_;  // written only while paused
  std::atomic<bool> active_{false};
  std::atomic<bool> stop_{false};
  std::atomic<long> pause_generation_{0};
  std::atomic<long> acknowledged_generation_{0};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// What a trash entry is: the scanned folder (by the marker it holds), the
// impostor folder, or the link.
std::string kind_of(const std::string& path, const std::string& real_marker) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "the link";
  if (!S_ISDIR(st.st_mode)) return "a file";
  const std::string marker = exists(path + "/marker") ? read_file(path + "/marker") : "";
  if (marker == real_marker) return "real";
  return marker.empty() ? "an unmarked folder" : "the folder marked " + marker;
}

// A folder outside every root that a followed link would expose.
struct Outside {
  explicit Outside(const std::string& folder) : path(folder) {
    write_file(folder + "/precious.txt", "keep me");
    write_file(folder + "/node_modules/keep.js", "keep me too");
  }
  void expect_intact(const std::string& when) const {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << when;
    ASSERT_TRUE(S_ISDIR(st.st_mode)) << when;
    ASSERT_EQ(read_file(path + "/precious.txt"), "keep me") << when;
    ASSERT_EQ(read_file(path + "/node_modules/keep.js"), "keep me too") << when;
  }
  std::string path;
};

// The kinds of folder a race is run on.
enum class Shape { NodeModules, RustTarget, PipCache };

// One folder of `shape` in `project` (for a pip cache: the home's .cache
// folder) with its two stand-ins parked beside it: a link to the outside
// folder and a new folder that looks the same from outside. Rebuilt for
// every round.
struct RacedProject {
  RacedProject(const std::string& project_folder, const std::string& outside_folder,
               Shape folder_shape = Shape::NodeModules)
      : project(project_folder),
        node_modules(project_folder + "/" + folder_name(folder_shape)),
        outside(outside_folder),
        shape(folder_shape) {}

  static std::string folder_name(Shape shape) {
    return shape == Shape::NodeModules ? "node_modules" : shape == Shape::RustTarget ? "target" : "pip";
  }

  void rebuild(const std::string& marker) {
    for (const std::string& path : {node_modules, link(), impostor()}) std::filesystem::remove_all(path);
    real_marker = marker;
    if (shape == Shape::NodeModules) write_file(project + "/package.json", "{}");
    if (shape == Shape::RustTarget) write_file(project + "/Cargo.toml", "[package]\nname = \"raced\"\n");
    write_file(node_modules + "/marker", marker);
    write_file_of_size(node_modules + "/lib/index.js", 3000);
    make_symlink(outside, link());
    write_file(impostor() + "/marker", "impostor");
    if (shape == Shape::RustTarget) {
      const std::string tag = std::string(scanners::kCacheTagSignature) + "\n";
      write_file(node_modules + "/CACHEDIR.TAG", tag);
      write_file(impostor() + "/CACHEDIR.TAG", tag);
    }
    if (shape == Shape::PipCache) {
      make_dirs(node_modules + "/http");
      make_dirs(impostor() + "/http");
    }
  }
  std::string link() const { return project + "/.parked-link"; }
  std::string impostor() const { return project + "/.parked-new"; }
  Swapper::Target target() const { return {node_modules, {link(), impostor()}}; }

  // The item a scan records for the folder as it is now.
  domain::ScanItem scanned_item() const {
    domain::ScanItem item;
    item.category = shape == Shape::NodeModules  ? domain::ScanCategory::NodeModules
                    : shape == Shape::RustTarget ? domain::ScanCategory::BuildOutput
                                                 : domain::ScanCategory::ToolCache;
    item.path = node_modules;
    if (shape != Shape::PipCache) item.project_path = project;
    if (shape == Shape::RustTarget) item.kind = "cargo";
    if (shape == Shape::PipCache) item.kind = "pip-cache";
    item.id = domain::item_id(item.category, item.path);
    item.eligible = item.cleanup_supported = true;
    if (const auto identity = posix::dir_identity(item.path)) domain::record_identity(item, *identity);
    return item;
  }

  std::string project, node_modules, outside, real_marker;
  Shape shape;
};

// Tallies outcomes and keeps every record that is neither a success of the
// real folder nor a known refusal.
struct Tally {
  void add(const domain::ReclaimRecord& record, const std::string& moved_kind, const std::string& round) {
    if (record.success) {
      ++counts["success"];
      if (moved_kind != "real") findings.push_back(round + ": a success moved " + moved_kind);
    } else {
      ++counts[*record.error];
      if (!is_known_refusal(*record.error)) findings.push_back(round + ": unknown message " + *record.error);
      if (!moved_kind.empty()) findings.push_back(round + ": refused, yet moved " + moved_kind);
    }
  }
  std::string summary() const {
    std::string text;
    for (const auto& [outcome, count] : counts) text += "  " + std::to_string(count) + " x " + outcome + "\n";
    return text;
  }
  std::map<std::string, int> counts;
  std::vector<std::string> findings;
};

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < 20; ++i) text += lines[i] + "\n";
  if (lines.size() > 20) text += "... and " + std::to_string(lines.size() - 20) + " more\n";
  return text;
}

// The entries of a folder, sorted.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path());
  std::ranges::sort(names);
  return names;
}

struct RaceRun {
  Tally tally;
  int rounds = 0;
  long swaps = 0;
};

// Reclaims one item again and again with the worker and the real Trash
// while its folder is being swapped: at least 2,000 rounds, more while
// `duration` lasts. Stops at the first round that touched the outside
// folder.
RaceRun race_the_worker(std::chrono::seconds duration, Shape shape = Shape::NodeModules) {
  TempDir dir;
  const std::string root = dir / "root";
  const Outside outside(dir / "outside");
  RacedProject raced(shape == Shape::PipCache ? dir / "home/.cache" : root + "/app", outside.path, shape);
  make_dirs(dir / "home");
  platform::FreedesktopTrash trash(dir / "home", dir / "data");
  const std::string trashed = dir / "data/Trash/files";
  Swapper swapper;
  RaceRun run;

  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (run.rounds < 20000 && (run.rounds < 2000 || std::chrono::steady_clock::now() < deadline)) {
    const std::string round = "round " + std::to_string(++run.rounds);
    raced.rebuild(round);
    const domain::ScanItem item = raced.scanned_item();
    EXPECT_TRUE(item.path_ino.has_value()) << round;
    if (!item.path_ino) break;

    reclaim::ProgressSlot slot;
    swapper.resume({raced.target()});
    const reclaim::ReclaimOutcome outcome = reclaim::reclaim_items_with_progress(
        {{item}, dir / "home", [&] { return std::vector<std::string>{root}; }, trash, slot, {}, {}});
    swapper.pause();

    outside.expect_intact(round);
    if (::testing::Test::HasFatalFailure()) break;
    EXPECT_EQ(outcome.records.size(), 1u) << round;
    if (outcome.records.size() != 1) break;
    const std::vector<std::string> moved = entries_of(trashed);
    EXPECT_LE(moved.size(), 1u) << round;
    run.tally.add(outcome.records[0], moved.empty() ? "" : kind_of(moved.front(), round), round);
    std::filesystem::remove_all(dir / "data/Trash");
  }
  run.swaps = swapper.swaps();
  ::testing::Test::RecordProperty("rounds", run.rounds);
  ::testing::Test::RecordProperty("swaps", static_cast<int>(run.swaps));
  return run;
}

// Whatever is swapped in, and whenever: the folder a link points to is
// never touched, a success moved the scanned folder itself (not a folder
// swapped in at the instant of the move), a refusal moved nothing, and
// every refusal is one of the known messages.
TEST(ReclaimRace, TheWorkerMovesNothingButTheScannedFolder) {
  const RaceRun run = race_the_worker(std::chrono::seconds(5));
  EXPECT_TRUE(run.tally.findings.empty())
      << join_lines(run.tally.findings) << "outcomes over " << run.rounds << " rounds:\n"
      << run.tally.summary();
  // The race must really have gone both ways.
  EXPECT_GT(run.tally.counts.at("success"), 0) << run.tally.summary();
  EXPECT_LT(run.tally.counts.at("success"), run.rounds) << run.tally.summary();
}

// The same race on a build output and on a tool cache, whose re-checks
// differ from node_modules'.
TEST(ReclaimRace, TheWorkerMovesNothingButTheScannedBuildOutputOrCache) {
  for (const Shape shape : {Shape::RustTarget, Shape::PipCache}) {
    SCOPED_TRACE(RacedProject::folder_name(shape));
    const RaceRun run = race_the_worker(std::chrono::seconds(3), shape);
    EXPECT_TRUE(run.tally.findings.empty())
        << join_lines(run.tally.findings) << "outcomes over " << run.rounds << " rounds:\n"
        << run.tally.summary();
    EXPECT_GT(run.tally.counts.at("success"), 0) << run.tally.summary();
    EXPECT_LT(run.tally.counts.at("success"), run.rounds) << run.tally.summary();
  }
}

// The same race through the command: scan, then reclaim every item while
// all of them are being swapped. Nothing outside the projects moves, every
// refusal is known, and the outcome's counts agree with what the Trash got.
TEST(ReclaimRace, TheCommandCommitsOnlyWhatReallyMoved) {
  AppHarness h;
  const std::string root = h.dir / "root";
  const Outside outside(h.dir / "outside");
  std::vector<RacedProject> projects;
  for (const char* name : {"alpha", "beta", "gamma", "delta"}) projects.emplace_back(root + "/" + name, outside.path);
  for (RacedProject& project : projects) project.rebuild("unscanned");
  h.ok("add_scan_root", {{"path", root}});
  Swapper swapper;
  Tally tally;
  int rounds = 0;
  std::size_t history = 0;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (rounds < 1000 && (rounds < 30 || std::chrono::steady_clock::now() < deadline)) {
    const std::string round = "round " + std::to_string(++rounds);
    std::vector<Swapper::Target> targets;
    for (RacedProject& project : projects) {
      project.rebuild(round + " " + project.project);
      targets.push_back(project.target());
    }
    const Json results = h.scan();
    ASSERT_EQ(results["items"].size(), projects.size()) << round;
    std::vector<std::string> ids;
    for (const Json& item : results["items"]) ids.push_back(item["id"]);

    const std::size_t moved_before = h.trash.moved.size();
    swapper.resume(targets);
    const Json outcome = h.ok("reclaim_items", {{"itemIds", ids}});
    swapper.pause();
    ASSERT_NO_FATAL_FAILURE(outside.expect_intact(round));
    ASSERT_EQ(outcome["records"].size(), projects.size()) << round;

    // The Trash names each entry by its order; match the moves to records.
    std::map<std::string, std::string> moved_kind;
    for (std::size_t i = moved_before; i < h.trash.moved.size(); ++i) {
      const std::string original = h.trash.moved[i];
      const std::string entry = h.trash.entry(i);
      const auto project = std::ranges::find(projects, original, &RacedProject::node_modules);
      ASSERT_NE(project, projects.end()) << round << ": moved " << original;
      moved_kind[original] = kind_of(entry, project->real_marker);
      std::filesystem::remove_all(entry);
    }
    std::uint64_t freed = 0;
    std::size_t successes = 0;
    for (const Json& json : outcome["records"]) {
      domain::ReclaimRecord record;
      record.path = json["path"];
      record.success = json["success"];
      if (json.contains("error")) record.error = json["error"];
      if (record.success) {
        ++successes;
        freed += json["sizeBytes"].get<std::uint64_t>();
      }
      tally.add(record, moved_kind.contains(record.path) ? moved_kind[record.path] : "", round);
    }
    EXPECT_EQ(successes, h.trash.moved.size() - moved_before) << round;
    EXPECT_EQ(outcome["reclaimedBytes"], freed) << round;
    EXPECT_EQ(outcome["failedCount"], projects.size() - successes) << round;
    history += projects.size();
    ASSERT_EQ(h.ok("get_reclaim_history").size(), std::min<std::size_t>(history, 500)) << round;
  }
  ::testing::Test::RecordProperty("rounds", rounds);
  EXPECT_TRUE(tally.findings.empty()) << join_lines(tally.findings) << "outcomes over " << rounds << " rounds:\n"
                                      << tally.summary();
  EXPECT_GT(tally.counts["success"], 0) << tally.summary();
}

// Makes an empty folder at a path and removes it again, as fast as it can
// between resume() and pause(). Its rmdir fails only if something replaced
// or filled the folder it had just made, which it counts as lost.
class Recreator {
 public:
  explicit Recreator(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~Recreator() {
    stop_ = true;
    thread_.join();
  }
  void resume() { active_ = true; }
  // Returns once its folder is gone and none will be made.
  void pause() {
    active_ = false;
    const long generation = ++pause_generation_;
    while (acknowledged_generation_ != generation) std::this_thread::yield();
  }
  long made() const { return made_; }
  long lost() const { return lost_; }

 private:
  void run() {
    while (!stop_) {
      if (!active_) {
        acknowledged_generation_ = pause_generation_.load();
        std::this_thread::yield();
        continue;
      }
      if (::mkdir(path_.c_str(), 0700) != 0) continue;
      ++made_;
      if (::rmdir(path_.c_str()) != 0) ++lost_;
    }
  }

  std::string path_;
  std::atomic<bool> active_{false};
  std::atomic<bool> stop_{false};
  std::atomic<long> pause_generation_{0};
  std::atomic<long> acknowledged_generation_{0};
  std::atomic<long> made_{0};
  std::atomic<long> lost_{0};
  std::thread thread_;
};

// Reclaims a folder into the real Trash, then puts it back while another
// thread keeps making a folder at its path: at least 2,000 rounds, more
// while six seconds last. The new folder is never replaced; a success put
// the reclaimed folder itself back and emptied the Trash; a refusal says
// something new is there and leaves the entry in the Trash.
TEST(RestoreRace, NothingAtTheOriginalPathIsEverReplaced) {
  TempDir dir;
  const std::string root = dir / "root";
  const std::string project = root + "/app";
  const std::string node_modules = project + "/node_modules";
  make_dirs(dir / "home");
  platform::FreedesktopTrash trash(dir / "home", dir / "data");
  Recreator recreator(node_modules);
  const std::string occupied = "Something new is already at " + node_modules + "; nothing was changed.";
  std::map<std::string, int> counts;
  std::vector<std::string> findings;
  int rounds = 0;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (rounds < 20000 && (rounds < 2000 || std::chrono::steady_clock::now() < deadline)) {
    const std::string round = "round " + std::to_string(++rounds);
    write_file(project + "/package.json", "{}");
    write_file(node_modules + "/marker", round);
    domain::ScanItem item;
    item.category = domain::ScanCategory::NodeModules;
    item.path = node_modules;
    item.project_path = project;
    item.id = domain::item_id(item.category, item.path);
    item.eligible = item.cleanup_supported = true;
    const auto identity = posix::dir_identity(item.path);
    ASSERT_TRUE(identity.has_value()) << round;
    domain::record_identity(item, *identity);
    reclaim::ProgressSlot slot;
    const reclaim::ReclaimOutcome outcome = reclaim::reclaim_items_with_progress(
        {{item}, dir / "home", [&] { return std::vector<std::string>{root}; }, trash, slot, {}});
    ASSERT_EQ(outcome.records.size(), 1u) << round;
    const domain::ReclaimRecord& record = outcome.records[0];
    ASSERT_TRUE(record.success && record.trash_path) << round << ": " << record.error.value_or("no trash path");

    recreator.resume();
    const auto restored = reclaim::restore_record(record, trash);
    recreator.pause();

    if (restored) {
      ++counts["put back"];
      if (kind_of(node_modules, round) != "real")
        findings.push_back(round + ": put back " + kind_of(node_modules, round));
      if (exists(*record.trash_path)) findings.push_back(round + ": the Trash entry is still there");
    } else {
      ++counts[restored.error()];
      if (restored.error() != occupied) findings.push_back(round + ": unexpected refusal " + restored.error());
      if (exists(node_modules)) findings.push_back(round + ": refused, yet something is at the path");
      if (kind_of(*record.trash_path, round) != "real") findings.push_back(round + ": the Trash entry changed");
      if (!trash.holds(*record.trash_path, node_modules, record.identity))
        findings.push_back(round + ": the Trash lost its record");
    }
    std::filesystem::remove_all(node_modules);
    std::filesystem::remove_all(dir / "data/Trash");
    if (findings.size() > 20) break;
  }
  std::string summary;
  for (const auto& [outcome, count] : counts) summary += "  " + std::to_string(count) + " x " + outcome + "\n";
  ::testing::Test::RecordProperty("rounds", rounds);
  EXPECT_EQ(recreator.lost(), 0) << "folders made at the path and then replaced, over " << recreator.made();
  EXPECT_TRUE(findings.empty()) << join_lines(findings) << "outcomes over " << rounds << " rounds:\n" << summary;
  // The race must really have gone both ways.
  EXPECT_GT(counts["put back"], 0) << summary;
  EXPECT_GT(counts[occupied], 0) << summary;
}

// Put back racing a thread that keeps exchanging the project folder (the
// parent of the original path) with a link to another folder. The folder
// must land in the project folder itself or stay in the Trash; it never
// lands in the folder the link points to.
TEST(RestoreRace, AParentSwappedForALinkNeverReceivesTheFolder) {
  TempDir dir;
  const std::string root = dir / "root";
  const std::string project = root + "/app";
  const std::string node_modules = project + "/node_modules";
  const std::string elsewhere = dir / "elsewhere";
  const std::string link = root + "/link";
  make_dirs(dir / "home");
  make_dirs(elsewhere);
  write_file(project + "/package.json", "{}");
  make_symlink(elsewhere, link);
  const auto project_identity = posix::dir_identity(project);
  ASSERT_TRUE(project_identity.has_value());
  platform::FreedesktopTrash trash(dir / "home", dir / "data");
  Swapper swapper;
  const std::string parent_changed =
      "The folder it came from is now a link or was moved; it stays in the Trash so that it cannot land elsewhere.";
  const std::string parent_missing = "The folder it came from no longer exists.";
  std::map<std::string, int> counts;
  std::vector<std::string> findings;
  int rounds = 0;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (rounds < 20000 && (rounds < 2000 || std::chrono::steady_clock::now() < deadline)) {
    const std::string round = "round " + std::to_string(++rounds);
    write_file(node_modules + "/marker", round);
    domain::ScanItem item;
    item.category = domain::ScanCategory::NodeModules;
    item.path = node_modules;
    item.project_path = project;
    item.id = domain::item_id(item.category, item.path);
    item.eligible = item.cleanup_supported = true;
    const auto identity = posix::dir_identity(item.path);
    ASSERT_TRUE(identity.has_value()) << round;
    domain::record_identity(item, *identity);
    reclaim::ProgressSlot slot;
    const reclaim::ReclaimOutcome outcome = reclaim::reclaim_items_with_progress(
        {{item}, dir / "home", [&] { return std::vector<std::string>{root}; }, trash, slot, {}});
    ASSERT_EQ(outcome.records.size(), 1u) << round;
    const domain::ReclaimRecord& record = outcome.records[0];
    ASSERT_TRUE(record.success && record.trash_path) << round << ": " << record.error.value_or("no trash path");

    swapper.resume({{project, {link}}});
    const auto restored = reclaim::restore_record(record, trash);
    swapper.pause();
    // The project folder back under its own name, the link under its.
    const auto at_project = posix::dir_identity(project);
    if (!at_project || !domain::is_same_folder(*project_identity, *at_project)) {
      ASSERT_EQ(::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, project.c_str(), RENAME_EXCHANGE), 0) << round;
    }

    if (exists(elsewhere + "/node_modules")) findings.push_back(round + ": landed in the folder the link points to");
    if (restored) {
      ++counts["put back"];
      if (kind_of(node_modules, round) != "real") {
        findings.push_back(round + ": put back, yet the project holds " + kind_of(node_modules, round));
      }
      if (exists(*record.trash_path)) findings.push_back(round + ": the Trash entry is still there");
    } else {
      ++counts[restored.error()];
      // Caught between the two renames of a swap, the path can also read as
      // missing for an instant: a refusal all the same.
      if (restored.error() != parent_changed && restored.error() != parent_missing) {
        findings.push_back(round + ": unexpected refusal " + restored.error());
      }
      if (exists(node_modules)) findings.push_back(round + ": refused, yet something is at the path");
      if (kind_of(*record.trash_path, round) != "real") findings.push_back(round + ": the Trash entry changed");
    }
    std::filesystem::remove_all(node_modules);
    std::filesystem::remove_all(elsewhere + "/node_modules");
    std::filesystem::remove_all(dir / "data/Trash");
    if (findings.size() > 20) break;
  }
  std::string summary;
  for (const auto& [outcome, count] : counts) summary += "  " + std::to_string(count) + " x " + outcome + "\n";
  ::testing::Test::RecordProperty("rounds", rounds);
  EXPECT_TRUE(findings.empty()) << join_lines(findings) << "outcomes over " << rounds << " rounds:\n" << summary;
  // The race must really have gone both ways.
  EXPECT_GT(counts["put back"], 0) << summary;
  EXPECT_GT(counts[parent_changed], 0) << summary;
  EXPECT_GT(swapper.swaps(), 0);
}

}  // namespace
}  // namespace quillbay::testing
