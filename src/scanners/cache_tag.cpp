/*
 * Checks whether a name beside an open folder is a cache tag: it opens the name without following
 * a link, checks that it is a regular file, reads at most the signature's length of bytes and
 * compares them with the fixed signature.
 */
#include "scanners/cache_tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "posix/file_io.h"
#include "posix/open.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"

namespace quillbay::scanners {

bool is_cache_tag(int dir_fd, const char* tag) {
  const posix::UniqueFd file = posix::open_at(dir_fd, tag, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!file) return false;
  const auto st = posix::stat_fd(file.get());
  if (!st || !S_ISREG(st->st_mode)) return false;
  std::array<char, kCacheTagSignature.size()> start{};
  const auto filled = posix::read_up_to(file.get(), start);
  // A file shorter than the signature reads fewer bytes than the buffer holds and so never
  // matches, even if its bytes agree as far as they go.
  return filled && *filled == start.size() && std::string_view(start.data(), start.size()) == kCacheTagSignature;
}

}  // namespace quillbay::scanners
