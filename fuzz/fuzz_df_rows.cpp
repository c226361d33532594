// Reading `docker system df --format json` output. The bytes go through the
// same decoding and trimming as a real answer; every row read must be one
// of the answer's lines (or array elements) and must write as JSON.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/text.h"
#include "fuzz_support.h"
#include "scanners/docker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillbay;
  const std::string output = domain::to_text_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view trimmed = domain::trim_unicode_space(output);
  const auto rows = scanners::docker::read_df_rows(trimmed);

  if (!trimmed.starts_with('[')) {
    const auto lines = static_cast<std::size_t>(std::ranges::count(trimmed, '\n')) + 1;
    fuzz::check(rows.size() <= lines, "more rows than lines");
  }
  for (const auto& row : rows) {
    (void)scanners::docker::to_json(row).dump();
  }
  scanners::docker::DockerUsage usage;
  usage.installed = usage.running = true;
  usage.categories = rows;
  (void)scanners::docker::to_json(usage).dump();
  return 0;
}
