// The wall clock, in the unit the records keep.
#pragma once

#include <cstdint>

namespace quillbay::posix {

// Milliseconds since the epoch now; 0 when the clock reads before it.
std::uint64_t now_ms();

}  // namespace quillbay::posix
