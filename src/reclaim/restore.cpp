#include "reclaim/restore.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "domain/file_system.h"
#include "domain/paths.h"

namespace quillbay::reclaim {
namespace {

using Reason = platform::RestoreFailure::Reason;

constexpr const char* kParentMissing = "The folder it came from no longer exists.";

std::string occupied_message(const std::string& path) {
  return "Something new is already at " + path + "; nothing was changed.";
}

// Why the record itself rules a restore out, if it does.
std::optional<std::string> record_refusal(const domain::ReclaimRecord& record) {
  if (!record.success) return "It was never moved to the Trash.";
  if (record.restored_at_ms) return "It was put back already.";
  if (!record.trash_path) return "Its place in the Trash was not recorded; restore it from the Trash itself.";
  return std::nullopt;
}

// Where the folder goes back to: the record's path with its parent resolved
// as the Trash recorded it when the folder moved (the reclaim moved the
// canonical path). Nothing when the parent is no longer a folder.
std::optional<std::string> destination_of(const std::string& path) {
  const auto parent = domain::parent_path(path);
  const std::string_view name = domain::last_component(path);
  if (!parent || name.empty()) return std::nullopt;
  const auto canonical_parent = domain::canonicalize(*parent);
  struct stat st {};
  if (!canonical_parent || ::stat(canonical_parent->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return domain::join_path(*canonical_parent, name);
}

}  // namespace

RecordKey key_of(const domain::ReclaimRecord& record) { return {record.item_id, record.timestamp_ms}; }

bool can_restore(const domain::ReclaimRecord& record, platform::Trash& trash) {
  if (record_refusal(record)) return false;
  return trash.holds(*record.trash_path, destination_of(record.path).value_or(record.path));
}

std::expected<void, std::string> restore_record(const domain::ReclaimRecord& record, platform::Trash& trash) {
  if (auto refusal = record_refusal(record)) return std::unexpected(std::move(*refusal));
  const auto destination = destination_of(record.path);
  // Without its parent the folder has nowhere to go; the Trash is asked
  // about the recorded path so that a gone entry is still named first.
  if (!trash.holds(*record.trash_path, destination.value_or(record.path))) return std::unexpected(kNotInTrashMessage);
  if (!destination) return std::unexpected(kParentMissing);
  struct stat st {};
  if (::lstat(destination->c_str(), &st) == 0) return std::unexpected(occupied_message(record.path));
  if (errno != ENOENT) return std::unexpected("Could not put it back: " + domain::error_text(errno));

  auto restored = trash.restore(*record.trash_path, *destination);
  if (restored) return {};
  switch (restored.error().reason) {
    case Reason::NotInTrash:
      return std::unexpected(kNotInTrashMessage);
    case Reason::Occupied:
      return std::unexpected(occupied_message(record.path));
    case Reason::ParentMissing:
      return std::unexpected(kParentMissing);
    case Reason::Other:
      break;
  }
  return std::unexpected("Could not put it back: " + restored.error().message);
}

}  // namespace quillbay::reclaim
