// The records every part of Quillbay exchanges, and their JSON forms.
//
// Paths are byte strings (std::string). They are written as JSON only when
// they are valid UTF-8; writing a record with an invalid path fails with
// kInvalidUtf8PathMessage and nothing partial is produced.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/dir_identity.h"
#include "domain/json_text.h"

namespace quillbay::domain {

inline constexpr std::string_view kInvalidUtf8PathMessage = "path contains invalid UTF-8 characters";

// BuildOutput: a folder inside a project, made by its toolchain. ToolCache:
// a per-user cache of a tool at a fixed place under the home folder.
enum class ScanCategory { NodeModules, XcodeDerivedData, XcodeArchives, Docker, BuildOutput, ToolCache };
enum class SafetyLevel { SafeToRegenerate, ReviewRecommended, HighRisk };
enum class ScanStatus { Idle, Running, Completed, Cancelled, Failed };

std::string_view to_string(ScanCategory category);
std::string_view to_string(SafetyLevel safety);
std::string_view to_string(ScanStatus status);
[[nodiscard]] std::expected<ScanCategory, std::string> read_category(const Json& json);

// Whether items of the category are found under the scan roots (and so
// belong to the root that contains them).
bool is_found_under_scan_roots(ScanCategory category);

struct ScanItem {
  std::string id;
  std::string name;
  ScanCategory category = ScanCategory::NodeModules;
  std::string path;
  std::optional<std::string> project_path;
  std::uint64_t size_bytes = 0;
  std::optional<std::uint64_t> last_modified_ms;
  SafetyLevel safety = SafetyLevel::SafeToRegenerate;
  std::string explanation;
  std::optional<std::string> regenerate_hint;
  bool cleanup_supported = false;
  bool eligible = false;
  std::optional<bool> has_lockfile;
  std::optional<std::string> access_error;
  std::optional<std::uint64_t> path_dev;
  std::optional<std::uint64_t> path_ino;
  // The rule that found a build output or tool cache ("cargo", "pip-cache").
  std::optional<std::string> kind;
  // The stamp of the folder's identity (see DirIdentity), when it had one.
  std::optional<std::uint64_t> path_birth_time_ns;
  std::optional<std::uint64_t> path_generation;
  // Why an item that is not eligible may not be removed ("In use by 1
  // container."), where the reason is not a failure to read it.
  std::optional<std::string> in_use_reason;
  // For an item that gathers many small folders of one project (Python's
  // bytecode folders) into one row: those folders, each an item of its own
  // that a reclaim moves and a record names. Empty for every other item.
  std::vector<ScanItem> parts;

  bool operator==(const ScanItem&) const = default;
};

// The identity recorded for the item's folder; nothing without both
// `pathDev` and `pathIno`.
std::optional<DirIdentity> recorded_identity(const ScanItem& item);
// Records `identity` in the item's members `pathDev` to `pathGeneration`.
void record_identity(ScanItem& item, const DirIdentity& identity);

// A scan root that could not be scanned at all, as found by the scan.
enum class RootProblem { NotFound, CannotRead };

struct UnusableRoot {
  std::string path;
  RootProblem problem = RootProblem::NotFound;
  bool operator==(const UnusableRoot&) const = default;
};

struct ScanSummary {
  std::uint64_t scan_id = 0;
  std::uint64_t started_at_ms = 0;
  std::uint64_t finished_at_ms = 0;
  std::uint64_t item_count = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t safe_bytes = 0;
  std::uint64_t review_bytes = 0;
  std::uint64_t high_risk_bytes = 0;
  bool cancelled = false;
  std::uint64_t inaccessible_count = 0;
  // Roots among those counted in `inaccessible_count` that are missing, not
  // a folder, or cannot be opened; written only when there are some.
  std::vector<UnusableRoot> unusable_roots = {};

  bool operator==(const ScanSummary&) const = default;
};

struct ScanProgress {
  std::uint64_t scan_id = 0;
  std::string phase;
  std::uint64_t items_discovered = 0;
  std::uint64_t bytes_discovered = 0;
  std::optional<std::string> current_path;
};

struct ScanResults {
  ScanStatus status = ScanStatus::Idle;
  std::uint64_t scan_id = 0;
  std::vector<ScanItem> items;  // largest first
  std::optional<ScanSummary> summary;
};

struct ReclaimRecord {
  std::string item_id;
  std::uint64_t timestamp_ms = 0;
  std::string path;
  ScanCategory category = ScanCategory::NodeModules;
  std::uint64_t size_bytes = 0;
  bool success = false;
  std::optional<std::string> error;
  // The entry's path inside the Trash's files/ folder, when the move
  // reported one.
  std::optional<std::string> trash_path;
  // When the item was put back from the Trash.
  std::optional<std::uint64_t> restored_at_ms;
  // The moved folder's identity, which it keeps in the Trash: put back and
  // the Trash's own checks accept only this folder. Written as `pathDev`,
  // `pathIno`, `pathBirthTimeNs` and `pathGeneration` (the stamp members
  // when known); absent in records of older releases.
  std::optional<DirIdentity> identity;
  // The item's kind when it had one ("cargo"), so the history names what
  // the scan named; absent in records of older releases and of items
  // without a kind.
  std::optional<std::string> kind;
  // What the removal gave back: by the owning tool's own account for Docker
  // (its usage before and after), the folder's size for a Trash entry
  // deleted for good.
  std::optional<std::uint64_t> freed_bytes;
  // When the Trash entry was deleted for good.
  std::optional<std::uint64_t> deleted_at_ms = std::nullopt;
  // The modification time (nanoseconds since the epoch) of the folder that
  // held the item (its project), just before and just after the move: the
  // move changes it, and a put back sets it back to the first when the
  // folder still has the second. Both or neither; absent in records of
  // older releases.
  std::optional<std::uint64_t> parent_modified_ns = std::nullopt;
  std::optional<std::uint64_t> parent_modified_after_move_ns = std::nullopt;

  bool operator==(const ReclaimRecord&) const = default;
};

// A move to the Trash about to happen, kept in the data file from just
// before the move until its record replaces it, so that a process killed in
// between leaves a trace to find the folder by: the record the move will
// get (without its Trash place) and the process making the move. Written as
// that record's members followed by `processId`.
struct ReclaimIntent {
  ReclaimRecord record;
  std::int64_t process_id = 0;

  bool operator==(const ReclaimIntent&) const = default;
};

// The ages by which the automatic selection may leave out recently used items.
inline constexpr std::uint32_t kPreselectAges[] = {7, 30, 90};

// The ages after which what Quillbay moved to the Trash may be deleted for
// good by itself.
inline constexpr std::uint32_t kTrashKeepAges[] = {1, 7, 30};

struct Preferences {
  std::string theme = "system";
  // Only items unused for at least this many days are pre-selected; absent
  // means any age. Holds one of kPreselectAges when present.
  std::optional<std::uint32_t> preselect_unused_for_days = std::nullopt;
  // The kind groups (see scanners/kinds.h) the user turned off under "What
  // to look for"; empty by default, so groups added later start on.
  std::vector<std::string> disabled_kind_groups;
  // What Quillbay moved to the Trash is deleted for good once this many days
  // old; absent means never. Holds one of kTrashKeepAges when present.
  std::optional<std::uint32_t> delete_trashed_after_days = std::nullopt;
  // Whether the window scans the scan roots as it opens; written only when
  // turned off, so data files without it read as on.
  bool scan_on_open = true;
  // Paths of items and of projects the user asked never to be suggested
  // again, as the page gave them; empty by default and then not written.
  std::vector<std::string> never_suggest;

  bool operator==(const Preferences&) const = default;
};

// JSON writers. Each fails only when a path in the record is not valid UTF-8.
[[nodiscard]] std::expected<Json, std::string> to_json(const ScanItem& item);
[[nodiscard]] std::expected<Json, std::string> to_json(const ScanProgress& progress);
[[nodiscard]] std::expected<Json, std::string> to_json(const ScanResults& results);
[[nodiscard]] std::expected<Json, std::string> to_json(const ReclaimRecord& record);
[[nodiscard]] std::expected<Json, std::string> to_json(const ReclaimIntent& intent);
Json to_json(const ScanSummary& summary);
Json to_json(const Preferences& preferences);

// JSON readers. Duplicate members are caught when the text is parsed (see
// parse_json_strict in json_text.h); these readers check required members and types, and
// ignore unknown members.
[[nodiscard]] std::expected<ReclaimRecord, std::string> read_reclaim_record(const Json& json);
// A record as read_reclaim_record reads it and a positive `processId`.
[[nodiscard]] std::expected<ReclaimIntent, std::string> read_reclaim_intent(const Json& json);
[[nodiscard]] std::expected<Preferences, std::string> read_preferences(const Json& json);

// Totals of the given items, keeping the identity fields (scan id, times,
// cancelled, inaccessible count) of `summary`.
ScanSummary recompute_summary_from_items(const std::vector<ScanItem>& items, const ScanSummary& summary);

// The latest scan's items by id.
using ItemMap = std::map<std::string, ScanItem>;
ScanSummary recompute_summary_from_items(const ItemMap& items, const ScanSummary& summary);

}  // namespace quillbay::domain
