#include "walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "domain/paths.h"

namespace quillbay::walk {
namespace {

struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
  std::size_t operator()(const FileKey& key) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.ino) * 31 +
                                      static_cast<std::uint64_t>(key.dev));
  }
};

enum class Mode { Size, Exclusive };

// Closes the listing when the walk is done with a directory.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Opens a directory for listing without following a symbolic link in its
// last component, so a folder swapped for a link mid-walk is never entered.
std::unique_ptr<DIR, DirCloser> open_listing(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return std::unique_ptr<DIR, DirCloser>(dir);
}

DirSize walk(const std::string& root, const std::atomic<bool>& cancel, Mode mode) {
  DirSize result;
  std::unordered_set<FileKey, FileKeyHash> seen_links;
  std::vector<std::string> stack{root};

  while (!stack.empty()) {
    std::string directory = std::move(stack.back());
    stack.pop_back();
    if (cancel.load(std::memory_order_relaxed)) {
      result.cancelled = true;
      return result;
    }
    auto listing = open_listing(directory);
    if (!listing) {
      ++result.unreadable;
      continue;
    }
    const int dir_fd = ::dirfd(listing.get());
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing.get());
      if (entry == nullptr) {
        if (errno != 0) ++result.unreadable;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;

      struct stat st {};
      bool have_stat = false;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          ++result.unreadable;
          continue;
        }
        have_stat = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }

      if (type == DT_DIR) {
        stack.push_back(domain::join_path(directory, name));
        continue;
      }
      if (!have_stat && ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A vanished link is not an unreadable entry; any other entry is.
        if (type != DT_LNK) ++result.unreadable;
        continue;
      }
      if (type == DT_LNK) {
        result.bytes += static_cast<std::uint64_t>(st.st_size);
        continue;
      }
      if (st.st_nlink >= 2) {
        if (mode == Mode::Exclusive) continue;
        if (!seen_links.insert(FileKey{st.st_dev, st.st_ino}).second) continue;
      }
      result.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
  }
  return result;
}

}  // namespace

DirSize dir_size(const std::string& path, const std::atomic<bool>& cancel) {
  return walk(path, cancel, Mode::Size);
}

std::uint64_t exclusive_dir_bytes(const std::string& path, const std::atomic<bool>& cancel) {
  return walk(path, cancel, Mode::Exclusive).bytes;
}

}  // namespace quillbay::walk
