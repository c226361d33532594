#include "walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillbay::walk {
namespace {

enum class Mode { Size, Exclusive };

// One getdents64 call fills it with about a thousand entries of a typical
// folder, so most folders are listed in one call.
constexpr std::size_t kListingBufferBytes = 64 * 1024;

// Listed folders one call keeps open so that their waiting subfolders can be
// opened relative to them. Past this, a subfolder is opened by a longer path
// relative to an open ancestor.
constexpr int kMaxAnchors = 128;

// The longest path ever opened relative to an open folder. A folder whose
// subfolders would need a longer one is kept open whatever kMaxAnchors says,
// so depth is never limited by PATH_MAX.
constexpr std::size_t kMaxRelativePath = 2048;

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

// The (device, inode) pairs of multiply-linked files met so far in one
// call, in shards with a lock each so that workers seldom wait for one
// another.
class LinkSet {
 public:
  // Whether `key` was not there yet.
  bool insert(const FileKey& key) {
    Shard& shard = shards_[static_cast<std::size_t>(key.ino ^ key.dev) % shards_.size()];
    const std::lock_guard lock(shard.mutex);
    return shard.keys.insert(key).second;
  }

 private:
  struct Shard {
    std::mutex mutex;
    std::unordered_set<FileKey, FileKeyHash> keys;
  };
  std::array<Shard, 16> shards_;
};

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A listed folder kept open for opening its waiting subfolders; closed when
// the last of them has been opened. `open` counts the anchors alive.
class Anchor {
 public:
  Anchor(int fd, std::atomic<int>& open) : fd_(fd), open_(open) {
    open_.fetch_add(1, std::memory_order_relaxed);
  }
  ~Anchor() {
    ::close(fd_);
    open_.fetch_sub(1, std::memory_order_relaxed);
  }
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
  std::atomic<int>& open_;
};

// A folder waiting to be listed: `relative` to the anchor's folder, or to
// the current directory when there is no anchor (the starting path).
struct Pending {
  std::shared_ptr<const Anchor> anchor;
  std::string relative;
};

struct Tally {
  std::uint64_t bytes = 0;
  std::uint64_t unreadable = 0;
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One call of a walk. Workers take folders from a shared last-in first-out
// stack, list them and push their subfolders back; the walk ends when the
// stack is empty and no worker is listing, or when the cancel flag is seen.
// The calling thread is the first worker; helpers start while folders wait
// that no idle worker would take.
class Walk {
 public:
  Walk(Mode mode, const std::atomic<bool>& cancel, unsigned workers)
      : mode_(mode), cancel_(cancel), limit_(workers == 0 ? 1 : workers) {
    helpers_.reserve(limit_ - 1);
  }

  // Walks the tree at `root`. An exception thrown on any worker (only
  // std::bad_alloc is expected) is rethrown here after every helper ended.
  DirSize run(const std::string& root) {
    stack_.push_back(Pending{nullptr, root});
    work();
    std::vector<std::thread> helpers;
    {
      // No helper starts once the walk has stopped.
      const std::lock_guard lock(mutex_);
      helpers = std::move(helpers_);
    }
    for (std::thread& helper : helpers) helper.join();
    if (failure_) std::rethrow_exception(failure_);
    return DirSize{total_.bytes, total_.unreadable, cancelled_};
  }

 private:
  void work() {
    Tally tally;
    try {
      const auto buffer = std::make_unique_for_overwrite<char[]>(kListingBufferBytes);
      std::vector<Pending> found;
      Pending next;
      while (take(next)) {
        list(std::move(next), found, buffer.get(), tally);
        give(found);
        found.clear();
      }
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stop_locked();
    }
    const std::lock_guard lock(mutex_);
    total_.bytes += tally.bytes;
    total_.unreadable += tally.unreadable;
  }

  // Waits for a folder to list. False when the walk is over: nothing is
  // left and nobody is listing, or the cancel flag is raised.
  bool take(Pending& next) {
    std::unique_lock lock(mutex_);
    ++idle_;
    wake_.wait(lock, [this] { return stopped_ || !stack_.empty() || busy_ == 0; });
    --idle_;
    if (stopped_ || stack_.empty()) {
      stop_locked();
      return false;
    }
    if (cancel_.load(std::memory_order_relaxed)) {
      cancelled_ = true;
      stop_locked();
      return false;
    }
    next = std::move(stack_.back());
    stack_.pop_back();
    ++busy_;
    return true;
  }

  // Hands back the subfolders of the folder just listed.
  void give(std::vector<Pending>& found) {
    const std::lock_guard lock(mutex_);
    --busy_;
    if (stopped_) return;
    for (Pending& folder : found) stack_.push_back(std::move(folder));
    if (stack_.empty()) {
      if (busy_ == 0) wake_.notify_all();
      return;
    }
    for (std::size_t unclaimed = stack_.size() > idle_ ? stack_.size() - idle_ : 0;
         unclaimed > 0 && started_ < limit_; --unclaimed) {
      start_helper_locked();
    }
    if (found.size() == 1) {
      wake_.notify_one();
    } else if (!found.empty()) {
      wake_.notify_all();
    }
  }

  void start_helper_locked() {
    try {
      helpers_.emplace_back([this] { work(); });
      ++started_;
    } catch (...) {
      // Too many threads in the process: go on with the workers there are.
      limit_ = started_;
    }
  }

  void stop_locked() {
    stopped_ = true;
    stack_.clear();
    wake_.notify_all();
  }

  // Lists one folder, counts its entries into `tally` and appends its
  // subfolders to `found`.
  void list(Pending folder, std::vector<Pending>& found, char* buffer, Tally& tally) {
    const int base = folder.anchor ? folder.anchor->fd() : AT_FDCWD;
    Fd listing(::openat(base, folder.relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (listing.get() < 0) {
      ++tally.unreadable;
      return;
    }
    for (;;) {
      const ssize_t filled = ::getdents64(listing.get(), buffer, kListingBufferBytes);
      if (filled == 0) break;
      if (filled < 0) {
        ++tally.unreadable;
        break;
      }
      for (ssize_t offset = 0; offset < filled;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
        offset += entry->d_reclen;
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        if (count_entry(listing.get(), entry->d_name, entry->d_type, tally)) {
          found.push_back(Pending{nullptr, entry->d_name});
        }
      }
    }
    if (found.empty()) return;

    const bool path_too_long = folder.relative.size() + 1 + NAME_MAX > kMaxRelativePath;
    if (path_too_long || anchors_.load(std::memory_order_relaxed) < kMaxAnchors) {
      const auto anchor = std::make_shared<const Anchor>(listing.get(), anchors_);
      listing.release();
      for (Pending& subfolder : found) subfolder.anchor = anchor;
    } else {
      for (Pending& subfolder : found) {
        subfolder.anchor = folder.anchor;
        subfolder.relative = folder.relative + '/' + subfolder.relative;
      }
    }
  }

  // Counts one listed entry; true when it is a directory to walk.
  bool count_entry(int folder_fd, const char* name, unsigned char type, Tally& tally) {
    struct stat st {};
    bool have_stat = false;
    if (type == DT_UNKNOWN) {
      if (::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ++tally.unreadable;
        return false;
      }
      have_stat = true;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return true;
    if (!have_stat && ::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A vanished link is not an unreadable entry; any other entry is.
      if (type != DT_LNK) ++tally.unreadable;
      return false;
    }
    if (type == DT_LNK) {
      tally.bytes += static_cast<std::uint64_t>(st.st_size);
      return false;
    }
    if (st.st_nlink >= 2) {
      if (mode_ == Mode::Exclusive) return false;
      if (!links_.insert(FileKey{st.st_dev, st.st_ino})) return false;
    }
    tally.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    return false;
  }

  const Mode mode_;
  const std::atomic<bool>& cancel_;
  LinkSet links_;
  std::atomic<int> anchors_{0};

  std::mutex mutex_;  // Guards everything below.
  std::condition_variable wake_;
  std::vector<Pending> stack_;
  unsigned limit_;         // workers allowed, the caller included
  unsigned started_ = 1;   // workers started, the caller included
  unsigned busy_ = 0;      // workers listing a folder
  unsigned idle_ = 0;      // workers waiting for one
  bool stopped_ = false;
  bool cancelled_ = false;
  Tally total_;
  std::exception_ptr failure_;
  std::vector<std::thread> helpers_;
};

}  // namespace

DirSize dir_size(const std::string& path, const std::atomic<bool>& cancel) {
  return dir_size(path, cancel, kDefaultWorkers);
}

DirSize dir_size(const std::string& path, const std::atomic<bool>& cancel, unsigned workers) {
  return Walk(Mode::Size, cancel, workers).run(path);
}

std::uint64_t exclusive_dir_bytes(const std::string& path, const std::atomic<bool>& cancel) {
  return exclusive_dir_bytes(path, cancel, kDefaultWorkers);
}

std::uint64_t exclusive_dir_bytes(const std::string& path, const std::atomic<bool>& cancel,
                                  unsigned workers) {
  return Walk(Mode::Exclusive, cancel, workers).run(path).bytes;
}

}  // namespace quillbay::walk
