/*
 * Indexes the get_trash_presence entries by item id and timestamp, so a history record can find
 * the core's answer for it. Each query looks up the record's own pair and reads one flag or the
 * refusal. A record without an answer counts as neither puttable back nor deletable.
 */
#include "cli/record_answers.h"

namespace quillbay::cli {
namespace {

using domain::Json;

std::pair<std::string, std::uint64_t> key_of(const Json& record) {
  return {record.value("itemId", std::string()), record.value("timestampMs", std::uint64_t{0})};
}

}  // namespace

RecordAnswers::RecordAnswers(const Json& presence) {
  if (!presence.is_array()) return;
  for (const Json& entry : presence) {
    // A missing itemId or timestampMs is keyed as an empty id or 0, and on a duplicate key emplace
    // keeps the first entry.
    if (entry.is_object()) answers_.emplace(key_of(entry), entry);
  }
}

const Json* RecordAnswers::find(const Json& record) const {
  const auto found = answers_.find(key_of(record));
  return found == answers_.end() ? nullptr : &found->second;
}

bool RecordAnswers::can_put_back(const Json& record) const {
  const Json* answer = find(record);
  return answer && answer->value("inTrash", false);
}

bool RecordAnswers::can_delete_for_good(const Json& record) const {
  const Json* answer = find(record);
  return answer && answer->value("canDeleteForGood", false);
}

std::optional<std::string> RecordAnswers::put_back_refusal(const Json& record) const {
  const Json* answer = find(record);
  if (!answer || answer->value("inTrash", false)) return std::nullopt;
  const auto refusal = answer->find("putBackRefusal");
  if (refusal == answer->end() || !refusal->is_string()) return std::nullopt;
  return refusal->get<std::string>();
}

}  // namespace quillbay::cli
