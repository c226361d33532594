#include "walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <ranges>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "posix/listing.h"
#include "posix/open.h"
#include "posix/process.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"

namespace quillbay::walk {
namespace {

enum class Mode { Size, Exclusive };

// Listed folders one call keeps open so that their waiting subfolders can be
// opened relative to them. Past this, a subfolder is opened by a longer path
// relative to an open ancestor.
constexpr int kMaxAnchors = 128;

// What one call may hold open: a quarter of the process's open-file limit,
// so that a low limit makes the walk slower (fewer workers, longer relative
// paths), never short of handles. Each worker holds one folder it lists.
struct Budget {
  unsigned workers;
  int anchors;
};

Budget budget(unsigned requested_workers) {
  const std::uint64_t soft = posix::open_file_limit(1024);
  const auto share = static_cast<long>(std::min<std::uint64_t>(soft, 1 << 20) / 4);
  const auto workers = std::clamp<long>(share / 8, 1, std::max<long>(requested_workers, 1));
  const auto anchors = std::clamp<long>(share - workers, 2, kMaxAnchors);
  return {static_cast<unsigned>(workers), static_cast<int>(anchors)};
}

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
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.ino) * 31 + static_cast<std::uint64_t>(key.dev));
  }
};

// The multiply-linked files met so far in one call, with how many of
// their links were met, in shards with a lock each so that workers seldom
// wait for one another.
class LinkSet {
 public:
  // Notes one link of the file `key`; whether it is the first one met.
  bool note(const FileKey& key, nlink_t links, std::uint64_t bytes) {
    Shard& shard = shards_[static_cast<std::size_t>(key.ino ^ key.dev) % shards_.size()];
    const std::lock_guard lock(shard.mutex);
    const auto [entry, first] = shard.files.try_emplace(key, Links{links, 0, bytes});
    ++entry->second.seen;
    return first;
  }

  // The bytes of the files all of whose links were met. Call once every
  // worker has ended.
  std::uint64_t bytes_of_wholly_inside() const {
    std::uint64_t total = 0;
    for (const Shard& shard : shards_) {
      for (const auto& [key, links] : shard.files) {
        if (links.seen >= links.total) total += links.bytes;
      }
    }
    return total;
  }

 private:
  struct Links {
    nlink_t total;
    nlink_t seen;
    std::uint64_t bytes;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<FileKey, Links, FileKeyHash> files;
  };
  std::array<Shard, 16> shards_;
};

using Fd = posix::UniqueFd;

// A listed folder kept open for opening its waiting subfolders; closed when
// the last of them has been opened. `open` counts the anchors alive.
class Anchor {
 public:
  Anchor(Fd fd, std::atomic<int>& open) : fd_(std::move(fd)), open_(open) {
    open_.fetch_add(1, std::memory_order_relaxed);
  }
  ~Anchor() { open_.fetch_sub(1, std::memory_order_relaxed); }
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;
  int fd() const { return fd_.get(); }

 private:
  Fd fd_;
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
  std::uint64_t newest_ms = 0;
};

// One call of a walk. Each worker walks depth-first from a stack of its
// own and moves the older half of it to a shared stack when another worker
// waits for work or may be started; an idle worker takes from the shared
// stack. The walk ends when the shared stack is empty and no worker holds
// folders, or when a worker sees the cancel flag before a folder. The
// calling thread is the first worker.
class Walk {
 public:
  Walk(Mode mode, const std::atomic<bool>& cancel, Budget budget)
      : mode_(mode), cancel_(cancel), max_anchors_(budget.anchors), limit_(budget.workers) {
    may_start_.store(limit_ > 1, std::memory_order_relaxed);
    helpers_.reserve(limit_ - 1);
  }

  // Walks the tree at `root`. An exception thrown on any worker (only
  // std::bad_alloc is expected) is rethrown here after every helper ended.
  DirSize run(const std::string& root) {
    shared_.push_back(Pending{nullptr, root});
    work();
    std::vector<std::thread> helpers;
    {
      // No helper starts once the walk has stopped.
      const std::lock_guard lock(mutex_);
      helpers = std::move(helpers_);
    }
    for (std::thread& helper : helpers) helper.join();
    if (failure_) std::rethrow_exception(failure_);
    // Multiply-linked files free space only when no link is left outside.
    if (mode_ == Mode::Exclusive) total_.bytes += links_.bytes_of_wholly_inside();
    return DirSize{total_.bytes, total_.unreadable, cancelled_, total_.newest_ms};
  }

 private:
  void work() {
    Tally tally;
    try {
      const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
      std::vector<Pending> own;
      bool holding = false;
      while (take(own, holding)) {
        while (!own.empty()) {
          // The flag is read before each folder is listed.
          if (cancel_.load(std::memory_order_relaxed)) {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
            stop_locked();
          }
          if (stopped_.load(std::memory_order_relaxed)) break;
          Pending next = std::move(own.back());
          own.pop_back();
          list(std::move(next), own, {buffer.get(), posix::kListingBufferBytes}, tally);
          share(own);
        }
        own.clear();
      }
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stop_locked();
    }
    const std::lock_guard lock(mutex_);
    total_.bytes += tally.bytes;
    total_.unreadable += tally.unreadable;
    total_.newest_ms = std::max(total_.newest_ms, tally.newest_ms);
  }

  // Called with an empty stack of the worker's own: waits for a folder from
  // the shared stack and puts it there. False when the walk is over.
  // `holding` says whether the worker is counted among the holders.
  bool take(std::vector<Pending>& own, bool& holding) {
    std::unique_lock lock(mutex_);
    if (holding) {
      holding = false;
      --holders_;
    }
    idle_.fetch_add(1, std::memory_order_relaxed);
    wake_.wait(lock, [this] { return stopped_ || !shared_.empty() || holders_ == 0; });
    idle_.fetch_sub(1, std::memory_order_relaxed);
    if (stopped_ || shared_.empty()) {
      stop_locked();
      return false;
    }
    own.push_back(std::move(shared_.back()));
    shared_.pop_back();
    ++holders_;
    holding = true;
    return true;
  }

  // Moves the older half of the worker's folders to the shared stack when
  // a worker waits or may be started, and starts helpers for them.
  void share(std::vector<Pending>& own) {
    if (own.size() < 2) return;
    if (idle_.load(std::memory_order_relaxed) == 0 && !may_start_.load(std::memory_order_relaxed)) return;
    const std::lock_guard lock(mutex_);
    const unsigned idle = idle_.load(std::memory_order_relaxed);
    // Enough is waiting already for the idle workers.
    if (stopped_ || (shared_.size() >= idle && started_ == limit_)) return;
    const auto half = own.begin() + static_cast<std::ptrdiff_t>(own.size() / 2);
    shared_.insert(shared_.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(half));
    own.erase(own.begin(), half);
    for (std::size_t unclaimed = shared_.size() > idle ? shared_.size() - idle : 0; unclaimed > 0 && started_ < limit_;
         --unclaimed) {
      start_helper_locked();
    }
    wake_.notify_all();
  }

  void start_helper_locked() {
    try {
      helpers_.emplace_back([this] { work(); });
      ++started_;
    } catch (...) {
      // Too many threads in the process: go on with the workers there are.
      limit_ = started_;
    }
    may_start_.store(started_ < limit_, std::memory_order_relaxed);
  }

  void stop_locked() {
    stopped_ = true;
    shared_.clear();
    wake_.notify_all();
  }

  // Lists one folder, counts its entries into `tally` and appends its
  // subfolders to `found`.
  void list(Pending folder, std::vector<Pending>& found, std::span<char> buffer, Tally& tally) {
    const auto first = static_cast<std::ptrdiff_t>(found.size());
    const int base = folder.anchor ? folder.anchor->fd() : AT_FDCWD;
    Fd listing = posix::open_at(base, folder.relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (listing.get() < 0) {
      ++tally.unreadable;
      return;
    }
    const bool complete = posix::list_directory(listing.get(), buffer, [&](const char* name, unsigned char type) {
      if (count_entry(listing.get(), name, type, tally)) found.push_back(Pending{nullptr, name});
    });
    if (!complete) ++tally.unreadable;
    const auto subfolders = std::ranges::subrange(found.begin() + first, found.end());
    if (subfolders.empty()) return;

    const bool path_too_long = folder.relative.size() + 1 + NAME_MAX > kMaxRelativePath;
    if (path_too_long || anchors_.load(std::memory_order_relaxed) < max_anchors_) {
      const auto anchor = std::make_shared<const Anchor>(std::move(listing), anchors_);
      for (Pending& subfolder : subfolders) subfolder.anchor = anchor;
    } else {
      for (Pending& subfolder : subfolders) {
        subfolder.anchor = folder.anchor;
        subfolder.relative = folder.relative + '/' + subfolder.relative;
      }
    }
  }

  // Counts one listed entry; true when it is a directory to walk.
  bool count_entry(int folder_fd, const char* name, unsigned char type, Tally& tally) {
    std::optional<struct stat> listed;
    if (type == DT_UNKNOWN) {
      listed = posix::stat_at(folder_fd, name);
      if (!listed) {
        ++tally.unreadable;
        return false;
      }
      type = S_ISDIR(listed->st_mode) ? DT_DIR : S_ISLNK(listed->st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return true;
    if (!listed) listed = posix::stat_at(folder_fd, name);
    if (!listed) {
      // A vanished link is not an unreadable entry; any other entry is.
      if (type != DT_LNK) ++tally.unreadable;
      return false;
    }
    const struct stat& st = *listed;
    if (const auto ms = posix::mtime_ms(st)) tally.newest_ms = std::max(tally.newest_ms, *ms);
    if (type == DT_LNK) {
      tally.bytes += static_cast<std::uint64_t>(st.st_size);
      return false;
    }
    const auto bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
    if (st.st_nlink >= 2) {
      const bool first = links_.note(FileKey{st.st_dev, st.st_ino}, st.st_nlink, bytes);
      // An exclusive walk counts them at the end, once all links are known.
      if (mode_ == Mode::Exclusive || !first) return false;
    }
    tally.bytes += bytes;
    return false;
  }

  const Mode mode_;
  const std::atomic<bool>& cancel_;
  const int max_anchors_;
  LinkSet links_;
  std::atomic<int> anchors_{0};
  std::atomic<unsigned> idle_{0};       // workers waiting in take()
  std::atomic<bool> may_start_{false};  // started_ < limit_

  std::mutex mutex_;  // Guards everything below.
  std::condition_variable wake_;
  std::vector<Pending> shared_;
  unsigned limit_;                    // workers allowed, the caller included
  unsigned started_ = 1;              // workers started, the caller included
  unsigned holders_ = 0;              // workers whose own stack is not empty
  std::atomic<bool> stopped_{false};  // also read without the lock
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
  return Walk(Mode::Size, cancel, budget(workers)).run(path);
}

std::uint64_t exclusive_dir_bytes(const std::string& path, const std::atomic<bool>& cancel) {
  return exclusive_dir_bytes(path, cancel, kDefaultWorkers);
}

std::uint64_t exclusive_dir_bytes(const std::string& path, const std::atomic<bool>& cancel, unsigned workers) {
  return Walk(Mode::Exclusive, cancel, budget(workers)).run(path).bytes;
}

DirSize exclusive_dir_size(const std::string& path, const std::atomic<bool>& cancel) {
  DirSize size = Walk(Mode::Exclusive, cancel, budget(kDefaultWorkers)).run(path);
  size.unreadable = 0;
  return size;
}

}  // namespace quillbay::walk
