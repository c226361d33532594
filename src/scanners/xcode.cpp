#include "scanners/xcode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "domain/paths.h"
#include "domain/places.h"
#include "domain/text.h"
#include "posix/file_io.h"
#include "posix/file_system.h"
#include "posix/listing.h"
#include "posix/open.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"
#include "scanners/kinds.h"
#include "scanners/measured_item.h"
#include "walk/walk.h"

namespace quillbay::scanners::xcode {
namespace {

constexpr std::string_view kArchiveSuffix = ".xcarchive";
// A DerivedData folder's name ends with "-" and a hash of at least this many bytes.
constexpr std::size_t kMinHashBytes = 8;

enum class EntryType { Directory, Other, Unknown };

struct Entry {
  std::string name;  // bytes, as listed
  EntryType type = EntryType::Other;
};

EntryType entry_type(int dir_fd, const char* name, unsigned char type) {
  const auto is_directory = posix::entry_is_directory(dir_fd, name, type);
  if (!is_directory) return EntryType::Unknown;
  return *is_directory ? EntryType::Directory : EntryType::Other;
}

// The entries of the folder at `path` in listing order, with their types
// (never following a link). Nothing when the folder cannot be opened; a
// listing that fails part-way gives the entries read until then. Reading the
// whole listing first keeps the folder open only briefly.
std::optional<std::vector<Entry>> list_folder(const std::string& path, bool follow_link) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  const posix::UniqueFd fd = posix::open_path(path, flags);
  if (!fd) return std::nullopt;
  const auto buffer = std::make_unique_for_overwrite<char[]>(posix::kListingBufferBytes);
  std::vector<Entry> entries;
  posix::list_directory(fd.get(), {buffer.get(), posix::kListingBufferBytes},
                        [&](const char* name, unsigned char type) {
                          entries.push_back({std::string(name), entry_type(fd.get(), name, type)});
                        });
  return entries;
}

// Users move DerivedData or Archives to another disk through a link, and
// that link is followed. A link to "/", the home folder or a folder holding
// it would offer the system's or the user's own folders as build products:
// such a place is listed as nothing and counted as one unreadable place.
bool is_unsafe_place(const std::string& folder, const std::string& home) {
  const auto canonical = posix::canonicalize(folder);
  if (!canonical) return false;
  return domain::is_too_important_to_move(*canonical, posix::canonicalize(home).value_or(home));
}

bool cancelled(const std::atomic<bool>& cancel) { return cancel.load(std::memory_order_relaxed); }

std::optional<std::uint64_t> mtime_following_links(const std::string& path) {
  const auto st = posix::stat_path(path);
  if (!st) return std::nullopt;
  return posix::mtime_ms(*st);
}

std::string derived_data_name(const std::string& folder_name) {
  const auto hyphen = folder_name.rfind('-');
  if (hyphen == std::string::npos || hyphen == 0) return folder_name;
  if (folder_name.size() - hyphen - 1 < kMinHashBytes) return folder_name;
  return folder_name.substr(0, hyphen);
}

// The item of a measured folder of one of Xcode's kinds.
domain::ScanItem xcode_item(domain::ScanCategory category, const std::string& path, std::string name,
                            const walk::DirSize& size) {
  return measured_item(*kinds::category_rule(category), category,
                       {path, std::move(name), size, posix::dir_identity(path), mtime_following_links(path)});
}

// The entries of one of Xcode's folders under the home folder. Nothing when
// it is missing or cannot be listed, and when it is an unsafe place, which
// counts as one unreadable place.
std::optional<std::vector<Entry>> list_xcode_folder(const std::string& folder, const std::string& home,
                                                    ScannerOutput& output) {
  if (is_unsafe_place(folder, home)) {
    output.unreadable = 1;
    return std::nullopt;
  }
  return list_folder(folder, /*follow_link=*/true);
}

// Calls `visit(entry, name)`, `name` being the entry's name as text, for each
// folder among `entries` until it answers false or `cancel` is raised.
// Entries whose type could not be read are counted in `unreadable`.
template <typename Visit>
void for_each_folder(const std::vector<Entry>& entries, const std::atomic<bool>& cancel, std::uint64_t& unreadable,
                     const Visit& visit) {
  for (const Entry& entry : entries) {
    if (cancelled(cancel)) return;
    if (entry.type == EntryType::Unknown) {
      ++unreadable;
      continue;
    }
    if (entry.type != EntryType::Directory) continue;
    if (!visit(entry, domain::to_text_lossy(entry.name))) return;
  }
}

}  // namespace

ScannerOutput scan_derived_data(const std::string& home, const std::atomic<bool>& cancel, ProgressContext& progress) {
  ScannerOutput output;
  const std::string folder = domain::derived_data_folder(home);
  const auto entries = list_xcode_folder(folder, home, output);
  if (!entries) return output;
  for_each_folder(*entries, cancel, output.unreadable, [&](const Entry& entry, const std::string& name) {
    if (name.starts_with('.')) return true;
    const std::string path = domain::join_path(folder, entry.name);
    if (!domain::is_valid_utf8(path)) {
      ++output.unreadable;
      return true;
    }
    const walk::DirSize size = walk::dir_size(path, cancel);
    if (size.cancelled) return false;
    output.unreadable += size.unreadable;
    domain::ScanItem item = xcode_item(domain::ScanCategory::XcodeDerivedData, path, derived_data_name(name), size);
    progress.count_item(kDerivedDataPhase, item);
    output.items.push_back(std::move(item));
    return true;
  });
  return output;
}

std::optional<MeasuredArchive> archive_item(const std::string& path, std::string_view name,
                                            const std::atomic<bool>& cancel) {
  const walk::DirSize size = walk::dir_size(path, cancel);
  if (size.cancelled) return std::nullopt;
  if (name.ends_with(kArchiveSuffix)) name.remove_suffix(kArchiveSuffix.size());
  MeasuredArchive measured;
  measured.item = xcode_item(domain::ScanCategory::XcodeArchives, path, std::string(name), size);
  measured.unreadable = size.unreadable;
  return measured;
}

ScannerOutput scan_archives(const std::string& home, const std::atomic<bool>& cancel,
                            const ArchiveCallback& on_archive) {
  ScannerOutput output;
  const std::string folder = domain::archives_folder(home);
  const auto entries = list_xcode_folder(folder, home, output);
  if (!entries) return output;

  // Measures one archive and hands it on; false when the measurement was
  // cancelled, which ends the folder level being listed.
  const auto take = [&](const std::string& path, std::string_view name) {
    if (!domain::is_valid_utf8(path)) {
      ++output.unreadable;
      return true;
    }
    auto measured = archive_item(path, name, cancel);
    if (!measured) return false;
    on_archive(measured->item);
    output.unreadable += measured->unreadable;
    output.items.push_back(std::move(measured->item));
    return true;
  };

  for_each_folder(*entries, cancel, output.unreadable, [&](const Entry& entry, const std::string& name) {
    if (name.starts_with('.')) return true;
    const std::string path = domain::join_path(folder, entry.name);
    if (name.ends_with(kArchiveSuffix)) return take(path, name);

    const auto group = list_folder(path, /*follow_link=*/false);
    if (!group) {
      ++output.unreadable;
      return true;
    }
    bool holds_archive = false;
    for_each_folder(*group, cancel, output.unreadable, [&](const Entry& inner, const std::string& inner_name) {
      // Inside a group a hidden archive is still an archive.
      if (!inner_name.ends_with(kArchiveSuffix)) return true;
      holds_archive = true;
      return take(domain::join_path(path, inner.name), inner_name);
    });
    return holds_archive || take(path, name);
  });
  return output;
}

}  // namespace quillbay::scanners::xcode
