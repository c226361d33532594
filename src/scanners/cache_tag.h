// The Cache Directory Tagging convention: a folder holding a file named
// CACHEDIR.TAG that begins with a fixed signature says of itself that it
// is a cache, which the program that wrote it makes again.
#pragma once

#include <string_view>

namespace quillbay::scanners {

inline constexpr std::string_view kCacheTagName = "CACHEDIR.TAG";
inline constexpr std::string_view kCacheTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// Whether `tag` (relative to the open folder `dir_fd`, or absolute) is a
// regular file, not a link, that begins with the signature. Opened without
// blocking, so a pipe of the name is refused rather than waited on.
bool is_cache_tag(int dir_fd, const char* tag);

}  // namespace quillbay::scanners
