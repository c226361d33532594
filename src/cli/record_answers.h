// The core's answer, for each history record, to "can it be put back, can
// it be deleted for good, and if not why": the entries get_trash_presence
// answers, looked up by record. The command line renders these answers and
// decides nothing of its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "domain/records.h"

namespace quillbay::cli {

class RecordAnswers {
 public:
  // From the list get_trash_presence answers; entries of another form are
  // left out.
  explicit RecordAnswers(const domain::Json& presence);

  // Whether the core says the record (a JSON object of get_reclaim_history)
  // can be put back now.
  bool can_put_back(const domain::Json& record) const;

  // Whether the core says the record's Trash entry can be deleted for good now.
  bool can_delete_for_good(const domain::Json& record) const;

  // The core's reason the record cannot be put back; nothing when it can or
  // the core gave no answer for it.
  std::optional<std::string> put_back_refusal(const domain::Json& record) const;

 private:
  using Key = std::pair<std::string, std::uint64_t>;
  const domain::Json* find(const domain::Json& record) const;

  std::map<Key, domain::Json> answers_;
};

}  // namespace quillbay::cli
