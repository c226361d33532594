#include "scanners/cache_tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "domain/unique_fd.h"

namespace quillbay::scanners {

bool is_cache_tag(int dir_fd, const char* tag) {
  const domain::UniqueFd file(::openat(dir_fd, tag, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::array<char, kCacheTagSignature.size()> start{};
  std::size_t filled = 0;
  while (filled < start.size()) {
    const ssize_t got = ::read(file.get(), start.data() + filled, start.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return std::string_view(start.data(), start.size()) == kCacheTagSignature;
}

}  // namespace quillbay::scanners
