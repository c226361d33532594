/*
 * Decides whether a history record's folder can be put back from the Trash, and performs the move
 * back. restorable_original runs three checks in order: the record's own fields (record_refusal),
 * the recorded Trash place (place_refusal), and whether the Trash still holds that folder under
 * one of the recorded_paths spellings (held_original). restore_record then asks the platform Trash
 * to rename the folder back and maps its failure reasons to user messages. It resets the parent
 * folder's modification time only when unchanged_parent found the parent untouched since the
 * reclaim.
 */
#include "reclaim/restore.h"

#include <optional>
#include <vector>

#include "domain/paths.h"
#include "posix/file_system.h"
#include "posix/folder_time.h"

namespace quillbay::reclaim {
namespace {

using Reason = platform::RestoreFailure::Reason;

constexpr const char* kParentMissing = "The folder it came from no longer exists.";
constexpr const char* kParentChanged =
    "The folder it came from is now a link or was moved; it stays in the Trash so that it cannot land elsewhere.";

std::string occupied_message(const std::string& path) {
  return "Something new is already at " + path + "; nothing was changed.";
}

// Why the record itself rules a restore out, if it does.
std::optional<std::string> record_refusal(const domain::ReclaimRecord& record) {
  // The first matching check wins, so a record that both failed and has restored_at_ms set reports
  // that it was never moved.
  if (!record.success) return "It was never moved to the Trash.";
  if (record.restored_at_ms) return "It was put back already.";
  // Docker records fail moved_to_trash even on success, so they get the deleted-for-good message.
  if (record.deleted_at_ms || !moved_to_trash(record)) return "It was deleted for good; it cannot be put back.";
  if (!record.trash_path) return "Its place in the Trash was not recorded; restore it from the Trash itself.";
  return std::nullopt;
}

// The folder the item goes back into, held open, when the record knows its
// time before the move and nothing changed it since the move: it still
// has the time the move gave it. Nothing otherwise.
std::optional<posix::FolderTime> unchanged_parent(const domain::ReclaimRecord& record, const std::string& original) {
  if (!record.parent_modified_ns || !record.parent_modified_after_move_ns) return std::nullopt;
  const auto parent = domain::parent_path(original);
  if (!parent) return std::nullopt;
  // The time is read before the move back, because adding the folder to the parent changes the
  // parent's time. The folder stays held open so the old time can be written to it afterwards.
  auto held = posix::FolderTime::open(*parent);
  if (!held) return std::nullopt;
  const auto now = held->modified_ns();
  if (!now || *now != *record.parent_modified_after_move_ns) return std::nullopt;
  return std::move(*held);
}

}  // namespace

std::vector<std::string> recorded_paths(const std::string& path) {
  std::vector<std::string> paths{path};
  const auto parent = domain::parent_path(path);
  const std::string_view name = domain::last_component(path);
  // Without a parent or a last component, only the path as given is offered.
  if (!parent || name.empty()) return paths;
  if (const auto canonical_parent = posix::canonicalize(*parent)) {
    std::string resolved = domain::join_path(*canonical_parent, name);
    // Example: if /home/u/link resolves to /data, then /home/u/link/target also yields
    // /data/target, the spelling the reclaim moved.
    if (resolved != path) paths.push_back(std::move(resolved));
  }
  return paths;
}

RecordKey key_of(const domain::ReclaimRecord& record) { return {record.item_id, record.timestamp_ms}; }

std::optional<std::string> held_original(const domain::ReclaimRecord& record, platform::Trash& trash) {
  if (!record.trash_path) return std::nullopt;
  for (std::string& path : recorded_paths(record.path)) {
    // The first spelling the Trash confirms is returned, so the move back uses the path the Trash
    // recorded.
    if (trash.holds(*record.trash_path, path, record.identity)) return std::move(path);
  }
  return std::nullopt;
}

std::optional<std::string> place_refusal(const domain::ReclaimRecord& record, platform::Trash& trash) {
  if (!record.trash_path) return std::nullopt;
  const auto checked = trash.check_place(*record.trash_path);
  if (checked) return std::nullopt;
  return "Its recorded place is not in a Trash of yours (" + checked.error() + "); nothing was changed.";
}

bool moved_to_trash(const domain::ReclaimRecord& record) {
  return record.success && record.category != domain::ScanCategory::Docker;
}

std::expected<std::string, std::string> restorable_original(const domain::ReclaimRecord& record,
                                                            platform::Trash& trash) {
  if (auto refusal = record_refusal(record)) return std::unexpected(std::move(*refusal));
  if (auto refusal = place_refusal(record, trash)) return std::unexpected(std::move(*refusal));
  auto original = held_original(record, trash);
  // record_refusal has already required trash_path, so an empty result here means the Trash no
  // longer holds the folder.
  if (!original) return std::unexpected(kNotInTrashMessage);
  return std::move(*original);
}

std::expected<void, std::string> restore_record(const domain::ReclaimRecord& record, platform::Trash& trash) {
  const auto original = restorable_original(record, trash);
  if (!original) return std::unexpected(original.error());
  const auto parent = unchanged_parent(record, *original);
  // trash_path is set here, since restorable_original succeeded.
  auto restored = trash.restore(*record.trash_path, *original, record.identity);
  if (restored) {
    // The project's age is read from this time. A folder we may not set the
    // time of keeps the one the move back gave it: the item is back all the same.
    if (parent) (void)parent->set_modified_ns(*record.parent_modified_ns);
    return {};
  }
  switch (restored.error().reason) {
    case Reason::NotInTrash:
      return std::unexpected(kNotInTrashMessage);
    case Reason::Occupied:
      return std::unexpected(occupied_message(record.path));
    case Reason::ParentMissing:
      return std::unexpected(kParentMissing);
    case Reason::ParentChanged:
      return std::unexpected(kParentChanged);
    case Reason::Other:
      break;
  }
  return std::unexpected("Could not put it back: " + restored.error().message);
}

}  // namespace quillbay::reclaim
