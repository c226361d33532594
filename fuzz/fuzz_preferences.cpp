// The preferences reader: any JSON text either fails to read or gives
// preferences whose written form reads back the same.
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
  const auto preferences = domain::read_preferences(*json);
  if (!preferences) {
    fuzz::check(!preferences.error().empty(), "a refusal without a reason");
    return 0;
  }
  const auto reparsed = domain::parse_json_strict(domain::to_json(*preferences).dump());
  fuzz::check(reparsed.has_value(), "written preferences are not strict JSON");
  const auto reread = domain::read_preferences(*reparsed);
  fuzz::check(reread.has_value() && *reread == *preferences, "preferences do not read back the same");
  return 0;
}
