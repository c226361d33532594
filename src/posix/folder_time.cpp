/*
 * Reads and sets a folder's modification time as one nanosecond count since the epoch, always
 * through the descriptor that open acquired, so both calls reach the folder that was opened even
 * after its path is renamed or reused.
 */
#include "posix/folder_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "posix/file_system.h"
#include "posix/open.h"
#include "posix/stat.h"

namespace quillbay::posix {
namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

std::expected<FolderTime, std::string> FolderTime::open(const std::string& path) {
  UniqueFd fd = open_path(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!fd) return std::unexpected(error_text(errno));
  return FolderTime(std::move(fd));
}

std::expected<std::uint64_t, std::string> FolderTime::modified_ns() const {
  const auto st = stat_fd(fd_.get());
  if (!st) return std::unexpected(error_text(errno));
  // A negative second count would wrap in the unsigned result, so it is refused.
  if (st->st_mtim.tv_sec < 0) return std::unexpected("The folder's time is before 1970.");
  return static_cast<std::uint64_t>(st->st_mtim.tv_sec) * kNanosPerSecond +
         static_cast<std::uint64_t>(st->st_mtim.tv_nsec);
}

std::expected<void, std::string> FolderTime::set_modified_ns(std::uint64_t ns) const {
  // The access time stays as it is through UTIME_OMIT; 1'600'000'000'123'456'789 splits into
  // 1'600'000'000 seconds and 123'456'789 nanoseconds.
  const struct timespec times[2] = {
      {.tv_sec = 0, .tv_nsec = UTIME_OMIT},
      {.tv_sec = static_cast<time_t>(ns / kNanosPerSecond), .tv_nsec = static_cast<long>(ns % kNanosPerSecond)},
  };
  if (::futimens(fd_.get(), times) != 0) return std::unexpected(error_text(errno));
  return {};
}

}  // namespace quillbay::posix
