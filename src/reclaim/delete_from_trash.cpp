/*
 * Decides whether a reclaim record's Trash entry may be deleted for good, and deletes it.
 * record_refusal judges the record alone. place_refusal and held_original from restore.h judge
 * what the Trash holds now. delete_record runs all of these through deletable_original before
 * asking the Trash to erase, and maps each EraseFailure reason to a message for the user.
 */
#include "reclaim/delete_from_trash.h"

#include <optional>

#include "reclaim/restore.h"

namespace quillbay::reclaim {
namespace {

using Reason = platform::EraseFailure::Reason;

constexpr const char* kReplacedMessage = "The Trash entry was replaced by something else; not deleting.";

// Why the Trash does not hold the record's folder: another folder under its
// name, or nothing of it at all.
std::string missing_message(const domain::ReclaimRecord& record, platform::Trash& trash) {
  // With the identity dropped, held_original accepts any folder at the recorded place. A match
  // here therefore means the place holds a folder other than the one that moved.
  domain::ReclaimRecord any_folder = record;
  any_folder.identity.reset();
  return held_original(any_folder, trash) ? kReplacedMessage : kNotInTrashMessage;
}

std::optional<std::string> record_refusal(const domain::ReclaimRecord& record) {
  if (!record.success) return "It was never moved to the Trash.";
  // A deletion time and a record that moved_to_trash rejects both get this same message.
  if (record.deleted_at_ms || !moved_to_trash(record)) return "It was deleted for good already.";
  if (record.restored_at_ms) return "It was put back already.";
  if (!record.trash_path) return "Its place in the Trash was not recorded; delete it from the Trash itself.";
  if (!record.identity) {
    return "Quillbay cannot tell it is still the folder it moved; delete it from the Trash itself.";
  }
  return std::nullopt;
}

std::string failure_message(const platform::EraseFailure& failure) {
  switch (failure.reason) {
    case Reason::NotInTrash:
      return kNotInTrashMessage;
    case Reason::Replaced:
      return kReplacedMessage;
    case Reason::MountInside:
      return "A volume is mounted inside it; nothing was deleted.";
    case Reason::Partial:
      return "Some of it could not be deleted (" + failure.message + "); the rest stays in the Trash.";
    case Reason::Other:
      break;
  }
  return "Could not delete it: " + failure.message;
}

}  // namespace

bool may_delete(const domain::ReclaimRecord& record) { return !record_refusal(record); }

std::expected<std::string, std::string> deletable_original(const domain::ReclaimRecord& record,
                                                           platform::Trash& trash) {
  // The record is checked before the Trash, so a record that could never be deleted causes no
  // Trash lookup.
  if (auto refusal = record_refusal(record)) return std::unexpected(std::move(*refusal));
  if (auto refusal = place_refusal(record, trash)) return std::unexpected(std::move(*refusal));
  auto original = held_original(record, trash);
  if (!original) return std::unexpected(missing_message(record, trash));
  return std::move(*original);
}

std::expected<std::uint64_t, std::string> delete_record(const domain::ReclaimRecord& record, platform::Trash& trash) {
  const auto original = deletable_original(record, trash);
  if (!original) return std::unexpected(original.error());
  // Dereferencing trash_path and identity relies on record_refusal, which rejects a record that
  // lacks either.
  auto erased = trash.erase(*record.trash_path, *original, *record.identity);
  if (!erased) return std::unexpected(failure_message(erased.error()));
  // The size measured when the item moved is returned; the erase reports no size of its own.
  return record.size_bytes;
}

}  // namespace quillbay::reclaim
