// The reclaim history entry reader: any JSON text either fails to read or
// gives a record whose written form reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/records.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillbay;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto json = domain::parse_json_strict(text);
  if (!json) return 0;
  const auto record = domain::read_reclaim_record(*json);
  if (!record) {
    fuzz::check(!record.error().empty(), "a refusal without a reason");
    return 0;
  }
  const auto written = domain::to_json(*record);
  fuzz::check(written.has_value(), "a record read from JSON cannot be written");
  const auto reparsed = domain::parse_json_strict(written->dump());
  fuzz::check(reparsed.has_value(), "written record is not strict JSON");
  const auto reread = domain::read_reclaim_record(*reparsed);
  fuzz::check(reread.has_value() && *reread == *record, "record does not read back the same");
  return 0;
}
