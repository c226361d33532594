/*
 * Matches history records to what undo should put back: last_reclaim takes every allowed record
 * sharing the newest timestamp, records_named resolves each name to its newest allowed record, and
 * record_key gives the id and timestamp pair both use as a record's identity.
 */
#include "cli/undo_selection.h"

#include <algorithm>

#include "domain/paths.h"

namespace quillbay::cli {
namespace {

using domain::Json;

// A record without a timestamp counts as 0.
std::uint64_t timestamp_of(const Json& record) { return record.value("timestampMs", std::uint64_t{0}); }

bool names_record(const Json& record, const std::string& name, std::string_view working_folder) {
  if (record.value("itemId", std::string()) == name) return true;
  // A relative name is joined to the working folder: "p/a" in "/" becomes "/p/a".
  const std::string path = domain::is_absolute_path(name) ? name : domain::join_path(working_folder, name);
  // Any parent reference stops a path match, so "/p/x/../c" never matches the record at "/p/c".
  return !domain::has_parent_reference(path) && domain::paths_equal(record.value("path", std::string()), path);
}

}  // namespace

std::vector<Json> last_reclaim(const Json& history, const RecordAnswers& answers) {
  // The newest by time, not by place: two programs may have appended to the
  // history in either order.
  std::uint64_t newest = 0;
  for (const Json& record : history) {
    if (answers.can_put_back(record)) newest = std::max(newest, timestamp_of(record));
  }
  std::vector<Json> latest;
  // Second pass: every allowed record at that time; with none allowed, none is taken.
  for (const Json& record : history) {
    if (answers.can_put_back(record) && timestamp_of(record) == newest) latest.push_back(record);
  }
  return latest;
}

std::expected<std::vector<Json>, std::string> records_named(const Json& history, const RecordAnswers& answers,
                                                            const std::vector<std::string>& names,
                                                            std::string_view working_folder) {
  std::vector<Json> chosen;
  for (const std::string& name : names) {
    const Json* newest = nullptr;
    // The core's reason for the newest record named that it refuses.
    std::optional<std::string> refusal;
    std::uint64_t refused_at = 0;
    for (const Json& record : history) {
      if (!names_record(record, name, working_folder)) continue;
      if (answers.can_put_back(record)) {
        // Strictly newer, so of equal timestamps the first in history order wins.
        if (newest == nullptr || timestamp_of(record) > timestamp_of(*newest)) newest = &record;
      } else if (auto reason = answers.put_back_refusal(record);
                 reason && (!refusal || timestamp_of(record) > refused_at)) {
        // A refusal without a reason is ignored; of several reasons the newest record's is kept.
        refusal = std::move(reason);
        refused_at = timestamp_of(record);
      }
    }
    if (newest == nullptr) {
      if (refusal) return std::unexpected("\"" + name + "\" cannot be put back: " + *refusal);
      return std::unexpected("\"" + name + "\" names nothing in the history that can be put back.");
    }
    const Json key = record_key(*newest);
    // Two names for one record, such as "a" and "p/a", add it once, in the place of the first.
    if (std::none_of(chosen.begin(), chosen.end(), [&](const Json& c) { return record_key(c) == key; })) {
      chosen.push_back(*newest);
    }
  }
  return chosen;
}

Json record_key(const Json& record) {
  return Json{{"itemId", record.value("itemId", std::string())}, {"timestampMs", timestamp_of(record)}};
}

}  // namespace quillbay::cli
