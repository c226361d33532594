#include "posix/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "posix/file_system.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"

namespace quillbay::posix {
namespace {

using posix::UniqueFd;

constexpr int kOpenDir = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether `name` in the open folder `parent` is the folder `expected`.
bool names_folder(int parent, const std::string& name, const domain::DirIdentity& expected) {
  const auto found = posix::dir_identity_at(parent, name);
  return found && domain::is_same_folder(expected, *found);
}

// A folder being removed: open while anything inside is still to do.
struct Folder {
  UniqueFd fd;
  std::shared_ptr<Folder> parent;  // none for the folder the removal started from
  std::string name;                // its name inside the parent
  // Its own listing plus each sub-folder listed and not yet finished.
  std::atomic<std::size_t> pending{1};
  // Something inside stayed, so the folder cannot go either.
  std::atomic<bool> keeps_content{false};
};

// A sub-folder listed but not yet opened.
struct Job {
  std::shared_ptr<Folder> parent;
  std::string name;
};

// The device of `details` in the form stat gives (and posix::device_number keeps).
std::uint64_t statx_dev(const struct statx& details) {
  return static_cast<std::uint64_t>(makedev(details.stx_dev_major, details.stx_dev_minor));
}

bool is_mount_root(const struct statx& details, std::uint64_t tree_dev) {
  if (statx_dev(details) != tree_dev) return true;
  return (details.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (details.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

unsigned char type_from_mode(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  return DT_REG;  // anything else is removed with a plain unlink
}

// One removal: a stack of folders to open, shared by its threads.
class Removal {
 public:
  Removal(UniqueFd parent_fd, std::shared_ptr<Folder> root, std::uint64_t tree_dev, domain::DirIdentity identity)
      : parent_fd_(std::move(parent_fd)), root_(std::move(root)), tree_dev_(tree_dev), identity_(identity) {}

  void run(unsigned threads) {
    list(std::move(root_));
    std::vector<std::jthread> helpers;
    for (unsigned n = 1; n < threads; ++n) helpers.emplace_back([this] { work(); });
    work();
  }

  bool root_removed() const { return root_removed_; }
  // Whether the folder went away, emptied by another removal at once.
  bool vanished() const { return vanished_; }
  const RemovalLeftovers& leftovers() const { return leftovers_; }

 private:
  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return done_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.back());
        jobs_.pop_back();
      }
      open_and_list(std::move(job));
    }
  }

  void push(Job job) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  void refuse(Folder& holder, int error) {
    holder.keeps_content.store(true, std::memory_order_relaxed);
    const std::lock_guard lock(mutex_);
    ++leftovers_.refused;
    if (leftovers_.first_error.empty()) leftovers_.first_error = posix::error_text(error);
  }

  void keep_mount(Folder& holder) {
    holder.keeps_content.store(true, std::memory_order_relaxed);
    const std::lock_guard lock(mutex_);
    ++leftovers_.mount_points;
  }

  // Removes a non-folder entry, or queues it as a folder when it turns out
  // to be one.
  void remove_entry(const std::shared_ptr<Folder>& folder, const char* name) {
    if (::unlinkat(folder->fd.get(), name, 0) == 0 || errno == ENOENT) return;
    if (errno == EISDIR || errno == EPERM) {
      // Linux answers EISDIR; POSIX allows EPERM for a folder too.
      struct stat st {};
      if (::fstatat(folder->fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        folder->pending.fetch_add(1, std::memory_order_relaxed);
        push({folder, name});
        return;
      }
      errno = EPERM;
    }
    refuse(*folder, errno);
  }

  void list(std::shared_ptr<Folder> folder) {
    const int listing_fd = ::fcntl(folder->fd.get(), F_DUPFD_CLOEXEC, 0);
    DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
    if (!listing) {
      if (listing_fd >= 0) ::close(listing_fd);
      refuse(*folder, errno);
      finish(std::move(folder));
      return;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(folder->fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno != ENOENT) refuse(*folder, errno);
          continue;
        }
        type = type_from_mode(st.st_mode);
      }
      if (type == DT_DIR) {
        folder->pending.fetch_add(1, std::memory_order_relaxed);
        push({folder, std::string(name)});
      } else {
        remove_entry(folder, entry->d_name);
      }
    }
    ::closedir(listing);
    finish(std::move(folder));
  }

  void open_and_list(Job job) {
    Folder& parent = *job.parent;
    UniqueFd fd(::openat(parent.fd.get(), job.name.c_str(), kOpenDir));
    if (!fd) {
      // Replaced by a link or a file since the listing: remove the name itself.
      if (errno == ELOOP || errno == ENOTDIR) {
        remove_entry(job.parent, job.name.c_str());
      } else if (errno != ENOENT) {
        refuse(parent, errno);
      }
      finish(job.parent);
      return;
    }
    struct statx details {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_INO, &details) != 0) {
      refuse(parent, errno);
      finish(job.parent);
      return;
    }
    if (is_mount_root(details, tree_dev_)) {
      keep_mount(parent);
      finish(job.parent);
      return;
    }
    auto folder = std::make_shared<Folder>();
    folder->fd = std::move(fd);
    folder->parent = std::move(job.parent);
    folder->name = std::move(job.name);
    list(folder);
  }

  // One task of `folder` is done; the last one removes the folder itself
  // and finishes a task of its parent in turn.
  void finish(std::shared_ptr<Folder> folder) {
    while (folder && folder->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      folder->fd.reset();
      std::shared_ptr<Folder> parent = folder->parent;
      if (!parent) {
        finish_root(*folder);
        return;
      }
      if (folder->keeps_content.load(std::memory_order_relaxed)) {
        parent->keeps_content.store(true, std::memory_order_relaxed);
      } else if (::unlinkat(parent->fd.get(), folder->name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        refuse(*parent, errno);
      }
      folder = std::move(parent);
    }
  }

  void finish_root(Folder& root) {
    if (!root.keeps_content.load(std::memory_order_relaxed)) {
      // The name must still be the folder emptied: a folder swapped in at
      // the last moment stays.
      struct stat st {};
      if (::fstatat(parent_fd_.get(), root.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Another removal of the same folder got there first.
        if (errno == ENOENT) vanished_ = true;
        refuse(root, errno);
      } else if (!names_folder(parent_fd_.get(), root.name, identity_)) {
        refuse(root, ESTALE);
      } else if (::unlinkat(parent_fd_.get(), root.name.c_str(), AT_REMOVEDIR) == 0) {
        root_removed_ = true;
      } else if (errno == ENOENT) {
        vanished_ = true;
      } else {
        refuse(root, errno);
      }
    }
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
  }

 private:
  UniqueFd parent_fd_;  // the folder holding the root
  std::shared_ptr<Folder> root_;
  std::uint64_t tree_dev_;
  domain::DirIdentity identity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Job> jobs_;
  bool done_ = false;
  bool root_removed_ = false;
  bool vanished_ = false;
  RemovalLeftovers leftovers_;
};

std::unexpected<RemovalFailure> failure(RemovalFailure::Reason reason, std::string message = {}) {
  return std::unexpected(RemovalFailure{reason, std::move(message), {}});
}

}  // namespace

std::expected<void, RemovalFailure> remove_tree_at(int parent_fd, const std::string& name,
                                                   const domain::DirIdentity& expected, unsigned threads) {
  using Reason = RemovalFailure::Reason;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return failure(Reason::Other, "not the name of an entry");
  }
  UniqueFd parent(::fcntl(parent_fd, F_DUPFD_CLOEXEC, 0));
  if (!parent) return failure(Reason::Other, posix::error_text(errno));
  UniqueFd fd(::openat(parent.get(), name.c_str(), kOpenDir));
  if (!fd) {
    if (errno == ENOENT) return failure(Reason::Missing);
    if (errno == ELOOP || errno == ENOTDIR) return failure(Reason::Replaced);
    return failure(Reason::Other, posix::error_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure(Reason::Other, posix::error_text(errno));
  // The folder opened is the one the name still gives, and that one is the
  // folder expected, stamp included.
  if (posix::device_number(st) != expected.dev || st.st_ino != expected.ino ||
      !names_folder(parent.get(), name, expected)) {
    return failure(Reason::Replaced);
  }
  struct statx details {};
  struct stat parent_st {};
  if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_INO, &details) != 0 || ::fstat(parent.get(), &parent_st) != 0) {
    return failure(Reason::Other, posix::error_text(errno));
  }
  const std::uint64_t tree_dev = statx_dev(details);
  if (is_mount_root(details, posix::device_number(parent_st))) {
    return failure(Reason::Other, "it is a mounted volume");
  }

  auto root = std::make_shared<Folder>();
  root->fd = std::move(fd);
  root->name = name;
  Removal removal(std::move(parent), std::move(root), tree_dev, expected);
  removal.run(std::max(threads, 1u));
  if (removal.root_removed()) return {};
  if (removal.vanished()) return failure(Reason::Missing);
  return std::unexpected(RemovalFailure{Reason::Partial, {}, removal.leftovers()});
}

unsigned removal_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

std::expected<std::uint64_t, std::string> available_bytes(const std::string& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return std::unexpected(posix::error_text(errno));
  return std::uint64_t{fs.f_bavail} * std::uint64_t{fs.f_frsize};
}

}  // namespace quillbay::posix
