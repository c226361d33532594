#include "reclaim/execute.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "domain/paths.h"
#include "domain/text.h"
#include "posix/clock.h"
#include "posix/file_system.h"
#include "posix/folder_time.h"
#include "posix/stat.h"
#include "reclaim/intents.h"
#include "walk/walk.h"

namespace quillbay::reclaim {
namespace {

constexpr const char* kChangedAfterValidation = "The path changed after validation; refusing to continue.";

// The last look at the folder immediately before the move.
std::expected<void, std::string> final_check(const ValidatedTarget& target) {
  const auto st = posix::lstat_path(target.canonical_path);
  if (!st) return std::unexpected("Could not inspect item: " + posix::error_text(errno));
  if (S_ISLNK(st->st_mode)) return std::unexpected("The path became a symlink; refusing to follow it.");
  if (!S_ISDIR(st->st_mode)) return std::unexpected("The item is no longer a directory.");
  const auto found = posix::dir_identity(target.canonical_path);
  if (!found || !domain::is_same_folder(target.identity, *found)) {
    return std::unexpected(kChangedAfterValidation);
  }
  return {};
}

struct ParentTimes {
  std::uint64_t before_ns = 0;
  std::uint64_t after_ns = 0;
};

struct Moved {
  std::uint64_t freed_bytes = 0;
  platform::TrashedEntry entry;
  domain::DirIdentity identity;  // the folder's, which a move within its file system keeps
  std::optional<ParentTimes> parent_times;
};

// The folder holding `path`, held open for its time; nothing where it
// cannot be opened (the move goes ahead without it).
std::optional<posix::FolderTime> hold_parent(const std::string& path) {
  const auto parent = domain::parent_path(path);
  if (!parent) return std::nullopt;
  auto held = posix::FolderTime::open(*parent);
  return held ? std::optional(std::move(*held)) : std::nullopt;
}

// The held folder's time now, when there is one to read.
std::optional<std::uint64_t> time_of(const std::optional<posix::FolderTime>& folder) {
  if (!folder) return std::nullopt;
  const auto ns = folder->modified_ns();
  return ns ? std::optional(*ns) : std::nullopt;
}

// Moves one item; what it freed and where it went, or the record's message.
std::expected<Moved, std::string> reclaim_one(const ReclaimRun& run, std::size_t index) {
  const domain::ScanItem& item = run.items[index];
  auto target = validate_target(item, run.home, run.current_scan_roots(), run.tool_environment);
  if (!target) return std::unexpected(target.error());
  const std::atomic<bool> never_cancelled{false};
  const std::uint64_t freed = walk::exclusive_dir_bytes(target->canonical_path, never_cancelled);
  if (run.hooks.before_move) run.hooks.before_move(index, *target);
  if (auto checked = final_check(*target); !checked) return std::unexpected(checked.error());
  // The project's age is read from its folder's time, which the move
  // changes: both times are kept so that a put back can undo that.
  const auto parent = hold_parent(target->canonical_path);
  const auto before = time_of(parent);
  // The Trash moves the folder only if it is still the one checked above, so
  // a swap between the check and the move cannot send anything else.
  auto moved = run.trash.move_to_trash(target->canonical_path, target->identity);
  if (!moved && moved.error().path_changed) return std::unexpected(kChangedAfterValidation);
  if (!moved) return std::unexpected("Could not move to Trash: " + moved.error().message);
  std::optional<ParentTimes> times;
  if (const auto after = time_of(parent); before && after) times = ParentTimes{*before, *after};
  return Moved{freed, std::move(*moved), target->identity, times};
}

}  // namespace

ReclaimOutcome reclaim_items_with_progress(const ReclaimRun& run) {
  ReclaimOutcome outcome;
  const std::uint64_t timestamp = run.operation_ms.value_or(posix::now_ms());
  for (std::size_t index = 0; index < run.items.size(); ++index) {
    if (run.hooks.before_item) run.hooks.before_item(index);
    domain::ReclaimRecord record = planned_record(run.items[index], timestamp);
    if (auto moved = reclaim_one(run, index)) {
      record.size_bytes = moved->freed_bytes;
      record.success = true;
      // A place that cannot be written to the data file is not kept; the
      // item can then only be put back from the Trash itself.
      if (domain::is_valid_utf8(moved->entry.path)) record.trash_path = std::move(moved->entry.path);
      record.identity = moved->identity;
      if (moved->parent_times) {
        record.parent_modified_ns = moved->parent_times->before_ns;
        record.parent_modified_after_move_ns = moved->parent_times->after_ns;
      }
      outcome.reclaimed_bytes += moved->freed_bytes;
    } else {
      record.error = moved.error();
      ++outcome.failed_count;
    }
    outcome.records.push_back(std::move(record));
    run.progress.publish(outcome);
  }
  return outcome;
}

}  // namespace quillbay::reclaim
