/*
 * Converts the shared records to and from their JSON forms and recomputes scan totals from items.
 * Enum values map to names by their position in three name tables, which to_string indexes and
 * read_category searches. Writers build an ordered object member by member, leave out optional
 * members that are empty, and stop at the first path that is not valid UTF-8, returning only the
 * message. Readers check that members are present and of the right type, and return the first
 * problem as text.
 */
#include "domain/records.h"

#include <array>
#include <limits>
#include <utility>

#include "domain/text.h"

namespace quillbay::domain {
namespace {

// Position matters here: to_string indexes this table by the enumerator's value, and read_category
// turns a found index back into the enum. So the names must follow the declaration order of
// ScanCategory, one for each of its six enumerators.
constexpr std::array<std::string_view, 6> kCategoryNames = {"nodeModules", "xcodeDerivedData", "xcodeArchives",
                                                            "docker",      "buildOutput",      "toolCache"};
// Ordered as SafetyLevel and ScanStatus are declared, for the same indexing by to_string.
constexpr std::array<std::string_view, 3> kSafetyNames = {"safeToRegenerate", "reviewRecommended", "highRisk"};
constexpr std::array<std::string_view, 5> kStatusNames = {"idle", "running", "completed", "cancelled", "failed"};

// Writes `path` under `name`, or gives the message for a path that is not
// valid UTF-8 and so cannot be written out.
std::expected<void, std::string> put_path(Json& object, const char* name, std::string_view path) {
  // Checked before anything is written, so an invalid path never reaches the object; each caller
  // then returns the message and drops the half-built object.
  if (!is_valid_utf8(path)) return std::unexpected(std::string(kInvalidUtf8PathMessage));
  object[name] = std::string(path);
  return {};
}

// Writes the path under `name` when there is one.
std::expected<void, std::string> put_optional_path(Json& object, const char* name,
                                                   const std::optional<std::string>& path) {
  // An absent path writes nothing and counts as success.
  if (!path) return {};
  return put_path(object, name, *path);
}

template <typename T>
void put_optional(Json& object, const char* name, const std::optional<T>& value) {
  // An absent value adds no member at all rather than a null.
  if (value) object[name] = *value;
}

std::expected<std::uint64_t, std::string> read_u64(const Json& json, const char* name) {
  // nlohmann stores a non-negative integer read from text as an unsigned number. So 5 passes,
  // while -1, 1.5, "5" and true are refused with a message naming the member.
  if (!json.is_number_unsigned()) {
    return std::unexpected(std::string(name) + " must be an unsigned integer");
  }
  return json.get<std::uint64_t>();
}

std::expected<std::string, std::string> read_string(const Json& json, const char* name) {
  if (!json.is_string()) return std::unexpected(std::string(name) + " must be a string");
  return json.get<std::string>();
}

// An unsigned member that may be absent (or null).
std::expected<std::optional<std::uint64_t>, std::string> read_optional_u64(const Json& object, const char* name) {
  const auto member = object.find(name);
  // A null reads the same as a missing member; any other value must be an unsigned integer.
  if (member == object.end() || member->is_null()) return std::nullopt;
  auto value = read_u64(*member, name);
  if (!value) return std::unexpected(value.error());
  return *value;
}

// The identity members of a reclaim record: nothing unless both `pathDev`
// and `pathIno` are there.
std::expected<std::optional<DirIdentity>, std::string> read_identity(const Json& json) {
  DirIdentity identity;
  std::optional<std::uint64_t> dev;
  std::optional<std::uint64_t> ino;
  // Pairs each member name with where its value goes: dev and ino into locals so their absence
  // shows, and the two stamps straight into identity.
  const std::pair<const char*, std::optional<std::uint64_t>*> members[] = {{"pathDev", &dev},
                                                                           {"pathIno", &ino},
                                                                           {"pathBirthTimeNs", &identity.birth_time_ns},
                                                                           {"pathGeneration", &identity.generation}};
  // All four members are read before deciding, so a wrongly typed stamp fails the whole record
  // even when dev or ino is missing.
  for (const auto& [name, target] : members) {
    auto value = read_optional_u64(json, name);
    if (!value) return std::unexpected(value.error());
    *target = *value;
  }
  // Without both dev and ino, any stamps just read are dropped: with only pathIno and
  // pathGeneration present, the result is no identity and no error.
  if (!dev || !ino) return std::nullopt;
  identity.dev = *dev;
  identity.ino = *ino;
  return identity;
}

}  // namespace

std::optional<DirIdentity> recorded_identity(const ScanItem& item) {
  // Same rule as read_identity: stamps alone never make an identity.
  if (!item.path_dev || !item.path_ino) return std::nullopt;
  return DirIdentity{.dev = *item.path_dev,
                     .ino = *item.path_ino,
                     .birth_time_ns = item.path_birth_time_ns,
                     .generation = item.path_generation};
}

void record_identity(ScanItem& item, const DirIdentity& identity) {
  item.path_dev = identity.dev;
  item.path_ino = identity.ino;
  item.path_birth_time_ns = identity.birth_time_ns;
  item.path_generation = identity.generation;
}

// Each casts the enumerator to an index into its name table, so it holds only for the declared
// enumerators.
std::string_view to_string(ScanCategory category) { return kCategoryNames[static_cast<std::size_t>(category)]; }
std::string_view to_string(SafetyLevel safety) { return kSafetyNames[static_cast<std::size_t>(safety)]; }
std::string_view to_string(ScanStatus status) { return kStatusNames[static_cast<std::size_t>(status)]; }

std::expected<ScanCategory, std::string> read_category(const Json& json) {
  if (!json.is_string()) return std::unexpected("category must be a string");
  const auto& text = json.get_ref<const std::string&>();
  // Searches the six names in order; the match position is the enumerator, so "docker" at index 3
  // gives ScanCategory::Docker. Case matters, so "Docker" is unknown.
  for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
    if (text == kCategoryNames[i]) return static_cast<ScanCategory>(i);
  }
  return std::unexpected("unknown category: " + text);
}

bool is_found_under_scan_roots(ScanCategory category) {
  // True for these two categories only.
  return category == ScanCategory::NodeModules || category == ScanCategory::BuildOutput;
}

// Members go in this fixed order, which the ordered Json keeps in the output. Only path,
// projectPath and the parts' paths are checked for UTF-8 here.
std::expected<Json, std::string> to_json(const ScanItem& item) {
  Json json = Json::object();
  json["id"] = item.id;
  json["name"] = item.name;
  json["category"] = to_string(item.category);
  if (auto put = put_path(json, "path", item.path); !put) return std::unexpected(put.error());
  if (auto put = put_optional_path(json, "projectPath", item.project_path); !put) return std::unexpected(put.error());
  json["sizeBytes"] = item.size_bytes;
  put_optional(json, "lastModifiedMs", item.last_modified_ms);
  json["safety"] = to_string(item.safety);
  json["explanation"] = item.explanation;
  put_optional(json, "regenerateHint", item.regenerate_hint);
  json["cleanupSupported"] = item.cleanup_supported;
  json["eligible"] = item.eligible;
  put_optional(json, "hasLockfile", item.has_lockfile);
  put_optional(json, "accessError", item.access_error);
  put_optional(json, "pathDev", item.path_dev);
  put_optional(json, "pathIno", item.path_ino);
  put_optional(json, "kind", item.kind);
  put_optional(json, "pathBirthTimeNs", item.path_birth_time_ns);
  put_optional(json, "pathGeneration", item.path_generation);
  put_optional(json, "inUseReason", item.in_use_reason);
  // Parts are written only when there are some, and each part gives just its path and size. A part
  // with an invalid path fails the whole item.
  if (!item.parts.empty()) {
    Json parts = Json::array();
    for (const ScanItem& part : item.parts) {
      Json written = Json::object();
      if (auto put = put_path(written, "path", part.path); !put) return std::unexpected(put.error());
      written["sizeBytes"] = part.size_bytes;
      parts.push_back(std::move(written));
    }
    json["parts"] = std::move(parts);
  }
  return json;
}

// Never fails; unusableRoots appears only when at least one root was unusable.
Json to_json(const ScanSummary& s) {
  Json json = Json::object();
  json["scanId"] = s.scan_id;
  json["startedAtMs"] = s.started_at_ms;
  json["finishedAtMs"] = s.finished_at_ms;
  json["itemCount"] = s.item_count;
  json["totalBytes"] = s.total_bytes;
  json["safeBytes"] = s.safe_bytes;
  json["reviewBytes"] = s.review_bytes;
  json["highRiskBytes"] = s.high_risk_bytes;
  json["cancelled"] = s.cancelled;
  json["inaccessibleCount"] = s.inaccessible_count;
  if (!s.unusable_roots.empty()) {
    Json roots = Json::array();
    for (const UnusableRoot& root : s.unusable_roots) {
      roots.push_back(
          {{"path", root.path}, {"problem", root.problem == RootProblem::NotFound ? "notFound" : "cannotRead"}});
    }
    json["unusableRoots"] = std::move(roots);
  }
  return json;
}

std::expected<Json, std::string> to_json(const ScanProgress& progress) {
  Json json = Json::object();
  json["scanId"] = progress.scan_id;
  json["phase"] = progress.phase;
  json["itemsDiscovered"] = progress.items_discovered;
  json["bytesDiscovered"] = progress.bytes_discovered;
  // currentPath is left out when there is none; otherwise it must be valid UTF-8, or the whole
  // progress write fails.
  if (auto put = put_optional_path(json, "currentPath", progress.current_path); !put) {
    return std::unexpected(put.error());
  }
  return json;
}

std::expected<Json, std::string> to_json(const ScanResults& results) {
  Json items = Json::array();
  // The first item that fails ends the whole write with that item's message, and no partial list
  // is returned.
  for (const ScanItem& item : results.items) {
    auto written = to_json(item);
    if (!written) return std::unexpected(written.error());
    items.push_back(std::move(*written));
  }
  Json json = Json::object();
  json["status"] = to_string(results.status);
  json["scanId"] = results.scan_id;
  json["items"] = std::move(items);
  // Unlike the optional members elsewhere, a missing summary is written as an explicit null, so
  // "summary" is always present.
  json["summary"] = results.summary ? to_json(*results.summary) : Json(nullptr);
  return json;
}

std::expected<Json, std::string> to_json(const ReclaimRecord& record) {
  Json json = Json::object();
  json["itemId"] = record.item_id;
  json["timestampMs"] = record.timestamp_ms;
  if (auto put = put_path(json, "path", record.path); !put) return std::unexpected(put.error());
  json["category"] = to_string(record.category);
  json["sizeBytes"] = record.size_bytes;
  json["success"] = record.success;
  put_optional(json, "error", record.error);
  if (auto put = put_optional_path(json, "trashPath", record.trash_path); !put) return std::unexpected(put.error());
  put_optional(json, "restoredAtMs", record.restored_at_ms);
  // pathDev and pathIno go out together or not at all, matching read_identity, which needs both;
  // the stamps are added only when known.
  if (record.identity) {
    json["pathDev"] = record.identity->dev;
    json["pathIno"] = record.identity->ino;
    put_optional(json, "pathBirthTimeNs", record.identity->birth_time_ns);
    put_optional(json, "pathGeneration", record.identity->generation);
  }
  put_optional(json, "kind", record.kind);
  put_optional(json, "freedBytes", record.freed_bytes);
  put_optional(json, "deletedAtMs", record.deleted_at_ms);
  put_optional(json, "parentModifiedNs", record.parent_modified_ns);
  put_optional(json, "parentModifiedAfterMoveNs", record.parent_modified_after_move_ns);
  return json;
}

Json to_json(const Preferences& preferences) {
  Json json = Json::object();
  json["theme"] = preferences.theme;
  put_optional(json, "preselectUnusedForDays", preferences.preselect_unused_for_days);
  // Each of these is written only when it differs from its default (empty lists, scanOnOpen true),
  // so an object holding only the theme reads back as equal preferences.
  if (!preferences.disabled_kind_groups.empty()) json["disabledKindGroups"] = preferences.disabled_kind_groups;
  put_optional(json, "deleteTrashedAfterDays", preferences.delete_trashed_after_days);
  if (!preferences.scan_on_open) json["scanOnOpen"] = false;
  if (!preferences.never_suggest.empty()) json["neverSuggest"] = preferences.never_suggest;
  return json;
}

std::expected<Json, std::string> to_json(const ReclaimIntent& intent) {
  auto json = to_json(intent.record);
  // processId lands after every record member; a failed record passes its message through
  // unchanged.
  if (json) (*json)["processId"] = intent.process_id;
  return json;
}

std::expected<ReclaimRecord, std::string> read_reclaim_record(const Json& json) {
  // A non-object is refused before any member is looked up.
  if (!json.is_object()) return std::unexpected("a reclaim record must be an object");
  // All six are checked for presence first, so a missing member is reported even when an earlier
  // one has the wrong type.
  for (const char* required : {"itemId", "timestampMs", "path", "category", "sizeBytes", "success"}) {
    if (!json.contains(required)) {
      return std::unexpected(std::string("a reclaim record lacks ") + required);
    }
  }
  ReclaimRecord record;
  // All five are read before any is checked, and their errors are then reported in this order, so
  // with both itemId and sizeBytes wrong the message names itemId.
  auto item_id = read_string(json["itemId"], "itemId");
  auto timestamp = read_u64(json["timestampMs"], "timestampMs");
  auto path = read_string(json["path"], "path");
  auto category = read_category(json["category"]);
  auto size = read_u64(json["sizeBytes"], "sizeBytes");
  if (!item_id) return std::unexpected(item_id.error());
  if (!timestamp) return std::unexpected(timestamp.error());
  if (!path) return std::unexpected(path.error());
  if (!category) return std::unexpected(category.error());
  if (!size) return std::unexpected(size.error());
  // Any success that is not a boolean fails, 0 and 1 included.
  if (!json["success"].is_boolean()) return std::unexpected("success must be true or false");

  record.item_id = std::move(*item_id);
  record.timestamp_ms = *timestamp;
  record.path = std::move(*path);
  record.category = *category;
  record.size_bytes = *size;
  record.success = json["success"].get<bool>();
  // A null error counts as none; any other value that is not a string fails the record.
  if (const auto error = json.find("error"); error != json.end() && !error->is_null()) {
    auto text = read_string(*error, "error");
    if (!text) return std::unexpected(text.error());
    record.error = std::move(*text);
  }
  if (const auto trash_path = json.find("trashPath"); trash_path != json.end() && !trash_path->is_null()) {
    auto text = read_string(*trash_path, "trashPath");
    if (!text) return std::unexpected(text.error());
    record.trash_path = std::move(*text);
  }
  // Each of these may be absent or null; a value that is present must be an unsigned integer, or
  // the record fails.
  const std::pair<const char*, std::optional<std::uint64_t>*> numbers[] = {
      {"restoredAtMs", &record.restored_at_ms},
      {"deletedAtMs", &record.deleted_at_ms},
      {"freedBytes", &record.freed_bytes},
      {"parentModifiedNs", &record.parent_modified_ns},
      {"parentModifiedAfterMoveNs", &record.parent_modified_after_move_ns},
  };
  for (const auto& [name, member] : numbers) {
    const auto found = json.find(name);
    if (found == json.end() || found->is_null()) continue;
    auto value = read_u64(*found, name);
    if (!value) return std::unexpected(value.error());
    *member = *value;
  }
  auto identity = read_identity(json);
  if (!identity) return std::unexpected(identity.error());
  // A record without both pathDev and pathIno reads with an empty identity rather than failing.
  record.identity = std::move(*identity);
  if (const auto kind = json.find("kind"); kind != json.end() && !kind->is_null()) {
    auto text = read_string(*kind, "kind");
    if (!text) return std::unexpected(text.error());
    record.kind = std::move(*text);
  }
  return record;
}

std::expected<ReclaimIntent, std::string> read_reclaim_intent(const Json& json) {
  auto record = read_reclaim_record(json);
  if (!record) return std::unexpected(record.error());
  // processId is checked on top of the record: it must be unsigned, at least 1 and at most the
  // largest int64. So 0 and 9223372036854775808 are refused, while 9223372036854775807 is
  // accepted.
  const auto process_id = json.find("processId");
  if (process_id == json.end() || !process_id->is_number_unsigned() || process_id->get<std::uint64_t>() == 0 ||
      process_id->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected("an intent needs processId as a positive whole number");
  }
  // The bound checked above means the cast to int64 keeps the value.
  return ReclaimIntent{std::move(*record), static_cast<std::int64_t>(process_id->get<std::uint64_t>())};
}

namespace {

// The member `name` when it holds one of `ages`; nothing otherwise.
template <std::size_t N>
std::optional<std::uint32_t> read_age(const Json& json, const char* name, const std::uint32_t (&ages)[N]) {
  // A missing member, or one that is not an integer, gives nothing rather than an error.
  const auto days = json.find(name);
  if (days == json.end() || !days->is_number_integer()) return std::nullopt;
  const auto value = days->get<std::int64_t>();
  // Only listed values pass: with kPreselectAges {7, 30, 90}, 30 gives 30 while 14 gives nothing.
  for (const std::uint32_t age : ages) {
    if (value == static_cast<std::int64_t>(age)) return age;
  }
  return std::nullopt;
}

}  // namespace

std::expected<Preferences, std::string> read_preferences(const Json& json) {
  if (!json.is_object()) return std::unexpected("preferences must be an object");
  Preferences preferences;
  // A theme that is present must be a string, or the whole read fails; an absent theme keeps the
  // default "system".
  if (const auto theme = json.find("theme"); theme != json.end()) {
    auto text = read_string(*theme, "theme");
    if (!text) return std::unexpected(text.error());
    preferences.theme = std::move(*text);
  }
  // Any other age, or a value of another type, reads as "any age".
  preferences.preselect_unused_for_days = read_age(json, "preselectUnusedForDays", kPreselectAges);
  // Likewise as "never".
  preferences.delete_trashed_after_days = read_age(json, "deleteTrashedAfterDays", kTrashKeepAges);
  // Written by this program only; anything but a list of texts reads as the
  // default rather than making the whole data file unreadable.
  if (const auto groups = json.find("disabledKindGroups"); groups != json.end() && groups->is_array()) {
    // Entries that are not strings are skipped one by one, so ["a", 3, "b"] reads as ["a", "b"].
    for (const Json& group : *groups) {
      if (group.is_string()) preferences.disabled_kind_groups.push_back(group.get<std::string>());
    }
  }
  // Only an explicit false turns it off; null (cleared) or any other value reads as on.
  if (const auto scan = json.find("scanOnOpen"); scan != json.end() && scan->is_boolean()) {
    preferences.scan_on_open = scan->get<bool>();
  }
  // Like the groups: anything but texts is left out rather than failing the file.
  if (const auto kept = json.find("neverSuggest"); kept != json.end() && kept->is_array()) {
    for (const Json& path : *kept) {
      if (path.is_string()) preferences.never_suggest.push_back(path.get<std::string>());
    }
  }
  return preferences;
}

namespace {

// Adds the size to the total and to exactly one safety total; the switch covers all three
// SafetyLevel values.
void add_to_totals(ScanSummary& result, const ScanItem& item) {
  result.total_bytes += item.size_bytes;
  switch (item.safety) {
    case SafetyLevel::SafeToRegenerate:
      result.safe_bytes += item.size_bytes;
      break;
    case SafetyLevel::ReviewRecommended:
      result.review_bytes += item.size_bytes;
      break;
    case SafetyLevel::HighRisk:
      result.high_risk_bytes += item.size_bytes;
      break;
  }
}

// Keeps every other field of the summary (scan id, times, cancelled, inaccessible count, unusable
// roots), sets the count to the given number and zeroes the four byte totals.
ScanSummary zero_totals(const ScanSummary& summary, std::size_t item_count) {
  ScanSummary result = summary;
  result.item_count = item_count;
  result.total_bytes = result.safe_bytes = result.review_bytes = result.high_risk_bytes = 0;
  return result;
}

}  // namespace

// A safe item of 100 bytes and a highRisk item of 40 give itemCount 2, totalBytes 140, safeBytes
// 100, reviewBytes 0 and highRiskBytes 40.
ScanSummary recompute_summary_from_items(const std::vector<ScanItem>& items, const ScanSummary& summary) {
  ScanSummary result = zero_totals(summary, items.size());
  for (const ScanItem& item : items) add_to_totals(result, item);
  return result;
}

// Same as the vector overload; the map's id keys play no part in the totals.
ScanSummary recompute_summary_from_items(const ItemMap& items, const ScanSummary& summary) {
  ScanSummary result = zero_totals(summary, items.size());
  for (const auto& [id, item] : items) add_to_totals(result, item);
  return result;
}

}  // namespace quillbay::domain
