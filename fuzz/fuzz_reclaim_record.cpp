// The reclaim history entry reader and the intent reader on the same text:
// any JSON text either fails to read or gives a record (an intent) whose
// written form reads back as the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/records.h"
#include "fuzz_support.h"

namespace {

using namespace quillbay;

// Reads `json` with `read`, and when that succeeds checks that the written
// form reads back the same.
template <typename Read>
void check_round_trip(const domain::Json& json, Read read, std::string_view what) {
  const auto value = read(json);
  if (!value) {
    fuzz::check(!value.error().empty(), "a refusal without a reason");
    return;
  }
  const auto written = domain::to_json(*value);
  fuzz::check(written.has_value(), std::string(what) + " read from JSON cannot be written");
  const auto reparsed = domain::parse_json_strict(written->dump());
  fuzz::check(reparsed.has_value(), std::string("written ") + std::string(what) + " is not strict JSON");
  const auto reread = read(*reparsed);
  fuzz::check(reread.has_value() && *reread == *value, std::string(what) + " does not read back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto json = domain::parse_json_strict(text);
  if (!json) return 0;
  check_round_trip(*json, domain::read_reclaim_record, "a record");
  check_round_trip(*json, domain::read_reclaim_intent, "an intent");
  return 0;
}
