// The reader of a Trash's .trashinfo records on arbitrary bytes: it either
// finds no usable record or gives a path that is whole (a relative Path= is
// taken from the volume's top), never an empty one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/paths.h"
#include "fuzz_support.h"
#include "platform/linux/trash_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillbay;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string top : {"", "/media/volume"}) {
    const auto original = platform::original_in_record(text, top);
    if (!original) continue;
    fuzz::check(!original->empty(), "an empty original path");
    fuzz::check(original->find('\0') == std::string::npos, "an original path holding NUL");
    if (!top.empty()) {
      fuzz::check(domain::is_absolute_path(*original), "a volume record gave a relative path");
    }
  }
  return 0;
}
