#include "store/store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

#include "domain/paths.h"
#include "domain/text.h"
#include "posix/clock.h"
#include "posix/file_io.h"
#include "posix/file_system.h"
#include "posix/open.h"
#include "posix/process.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"

namespace quillbay::store {
namespace {

using domain::Json;

std::string with_extension(const std::string& data_file, const std::string& extension) {
  const std::size_t name_start = data_file.rfind('/') == std::string::npos ? 0 : data_file.rfind('/') + 1;
  const std::size_t dot = data_file.rfind('.');
  if (dot == std::string::npos || dot < name_start) return data_file + "." + extension;
  return data_file.substr(0, dot + 1) + extension;
}

enum class ReadOutcome { Missing, Unreadable, Read };

// Reads the data file without blocking on a FIFO and without following it
// into a device: only a regular file of bounded size is read.
ReadOutcome read_file(const std::string& path, std::string& contents) {
  const posix::UniqueFd fd = posix::open_path(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!fd) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
  const auto st = posix::stat_fd(fd.get());
  if (!st || !S_ISREG(st->st_mode)) return ReadOutcome::Unreadable;
  auto text = posix::read_all(fd.get(), kMaxDataFileBytes);
  if (!text) return ReadOutcome::Unreadable;
  contents = std::move(*text);
  return ReadOutcome::Read;
}

bool exists_no_follow(const std::string& path) { return posix::lstat_path(path).has_value(); }

bool is_regular_file(const std::string& path) {
  const auto st = posix::stat_path(path);
  return st && S_ISREG(st->st_mode);
}

std::string name_only(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies an unusable data file aside and gives the copy's name. A file we
// may not read cannot be copied, so it is renamed aside instead: the next
// save must never replace the only copy of it. Nothing is done when both
// fail. Only regular files are kept: nothing is read from a FIFO or a device.
std::optional<std::string> back_up(const std::string& data_file) {
  if (!is_regular_file(data_file)) return std::nullopt;
  std::string backup = backup_file_name(data_file, posix::now_ms());
  if (exists_no_follow(backup)) {
    backup = second_backup_file_name(data_file, posix::now_ms(), static_cast<long>(posix::current_process_id()));
  }
  std::error_code error;
  std::filesystem::copy_file(data_file, backup, error);
  if (error) {
    std::filesystem::remove(backup, error);  // a partial copy
    if (!posix::rename_not_replacing(data_file, backup)) return std::nullopt;
  }
  return name_only(backup);
}

bool process_is_gone(std::string_view pid_text) {
  if (pid_text.empty() || pid_text.size() > 9 || pid_text.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  return posix::process_is_gone(std::stol(std::string(pid_text)));
}

// Removes the temporary files of saves whose process is no longer running
// (killed mid-save), and the fixed-name temporary file of older versions.
// Nothing else in the folder is touched.
void sweep_stale_temporaries(const std::string& data_file) {
  const auto folder = domain::parent_path(data_file);
  if (!folder) return;
  const std::string legacy = name_only(temporary_file_name(data_file));
  const std::string prefix = legacy + ".";
  std::error_code error;
  for (std::filesystem::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename();
    bool stale = name == legacy;
    if (name.starts_with(prefix)) {
      const std::string_view rest = std::string_view(name).substr(prefix.size());
      stale = process_is_gone(rest.substr(0, rest.find('.')));
    }
    if (stale) (void)posix::remove_file(*folder + "/" + name);
  }
}

std::string unique_suffix() {
  std::random_device random;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix = "." + std::to_string(posix::current_process_id()) + ".";
  for (int i = 0; i < 12; ++i) suffix += kDigits[random() % 16];
  return suffix;
}

// Holds the advisory lock on the data folder's lock file while it lives.
// Another process holding it (a stuck command line, say) is waited for only
// kLockWait: a change that cannot be saved is refused, never left hanging.
class FolderLock {
 public:
  static std::expected<FolderLock, std::string> take(const std::string& data_file) {
    posix::UniqueFd fd = posix::open_path(lock_file_name(data_file), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!fd) return std::unexpected("could not write data file: " + posix::error_text(errno));
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (!posix::try_lock_exclusive(fd.get())) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return std::unexpected("could not write data file: " + posix::error_text(errno));
      if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::string(kLockBusyMessage));
      std::this_thread::sleep_for(kLockRetryPause);
    }
    return FolderLock(std::move(fd));
  }

 private:
  static constexpr auto kLockRetryPause = std::chrono::milliseconds(25);

  explicit FolderLock(posix::UniqueFd fd) : fd_(std::move(fd)) {}
  posix::UniqueFd fd_;  // closing it releases the lock
};

std::expected<std::string, std::string> prepare_folder(const std::string& data_file) {
  const auto parent = domain::parent_path(data_file);
  if (!parent) return std::unexpected("store path has no parent directory");
  std::error_code error;
  std::filesystem::create_directories(*parent, error);
  if (error) return std::unexpected("could not create data directory: " + error.message());
  return *parent;
}

// Drops the oldest records beyond kMaxHistory, but never one of the newest
// reclaim: a large clean is kept whole however many records it has.
void trim_history(AppData& data) {
  auto& history = data.reclaim_history;
  if (history.size() <= kMaxHistory) return;
  std::uint64_t newest = 0;
  for (const domain::ReclaimRecord& record : history) newest = std::max(newest, record.timestamp_ms);
  std::size_t excess = history.size() - kMaxHistory;
  std::erase_if(history, [&excess, newest](const domain::ReclaimRecord& record) {
    if (excess == 0 || record.timestamp_ms == newest) return false;
    --excess;
    return true;
  });
}

// Writes `data` through a new temporary file. REQUIRES: the folder lock held.
std::expected<void, std::string> write_locked(const std::string& data_file, const std::string& folder, AppData& data) {
  trim_history(data);
  auto text = to_file_text(data);
  if (!text) return std::unexpected(text.error());

  // A new name for each try: a name taken (by a link someone planted, say)
  // is never written through.
  std::string temporary;
  int error = EEXIST;
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    temporary = temporary_file_name(data_file) + unique_suffix();
    const auto written = posix::write_new_file_durably(temporary, *text);
    error = written ? 0 : written.error();
  }
  if (error != 0) return std::unexpected("could not write data file: " + posix::error_text(error));
  posix::sync_directory(folder);
  if (const auto renamed = posix::rename_replacing(temporary, data_file); !renamed) {
    (void)posix::remove_file(temporary);
    return std::unexpected("could not replace data file: " + posix::error_text(renamed.error()));
  }
  posix::sync_directory(folder);
  return {};
}

// The file's data when it can be read and used; nothing otherwise.
std::optional<AppData> read_usable(const std::string& data_file) {
  std::string text;
  if (read_file(data_file, text) != ReadOutcome::Read || !domain::is_valid_utf8(text)) return std::nullopt;
  auto data = parse_app_data(text);
  if (!data) return std::nullopt;
  return std::move(*data);
}

// The history is kept in two members, so that the file stays readable by
// the first release: it refuses a whole data file for one history record
// of a category it does not know. Records of the four categories it knows
// stay in "reclaimHistory"; the others go to "laterCategoriesHistory",
// written after "preferences" and only when there are some, a member it
// ignores. Reading merges both by time into AppData::reclaim_history.
constexpr char kHistoryMember[] = "reclaimHistory";
constexpr char kLaterCategoriesHistoryMember[] = "laterCategoriesHistory";
constexpr char kIntentsMember[] = "reclaimIntents";

bool is_read_by_every_release(domain::ScanCategory category) {
  using domain::ScanCategory;
  return category == ScanCategory::NodeModules || category == ScanCategory::XcodeDerivedData ||
         category == ScanCategory::XcodeArchives || category == ScanCategory::Docker;
}

// Reads one history member into `records`. In the second member a record of
// a category this release does not know (written by a later one) is left
// out rather than making the whole file unusable.
std::expected<void, std::string> read_history(const Json& value, const char* name, bool skip_unknown_categories,
                                              std::vector<domain::ReclaimRecord>& records) {
  if (!value.is_array()) return std::unexpected(std::string(name) + " must be an array");
  for (const Json& entry : value) {
    if (skip_unknown_categories && entry.is_object() && entry.contains("category") && entry["category"].is_string() &&
        !domain::read_category(entry["category"])) {
      continue;
    }
    auto record = domain::read_reclaim_record(entry);
    if (!record) return std::unexpected(record.error());
    records.push_back(std::move(*record));
  }
  return {};
}

// Both history members as one list, oldest first; of records with the same
// time, those of the first member come first. Each member keeps its own
// order even where a clock set back left it out of time order.
std::vector<domain::ReclaimRecord> merge_by_time(std::vector<domain::ReclaimRecord> first,
                                                 std::vector<domain::ReclaimRecord> second) {
  std::vector<domain::ReclaimRecord> merged;
  merged.reserve(first.size() + second.size());
  auto a = first.begin();
  auto b = second.begin();
  while (a != first.end() || b != second.end()) {
    const bool take_second = a == first.end() || (b != second.end() && b->timestamp_ms < a->timestamp_ms);
    merged.push_back(std::move(take_second ? *b++ : *a++));
  }
  return merged;
}

// Intents only guard moves: one that cannot be read (written by hand, or
// by a later release) is left out, never a reason to set the file aside.
void read_intents(const Json& value, std::vector<domain::ReclaimIntent>& intents) {
  if (!value.is_array()) return;
  for (const Json& entry : value) {
    if (auto intent = domain::read_reclaim_intent(entry)) intents.push_back(std::move(*intent));
  }
}

std::expected<void, std::string> read_member(const std::string& name, const Json& value, AppData& data,
                                             std::vector<domain::ReclaimRecord>& later_categories_history) {
  if (name == "version") {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected("version must be an unsigned 32-bit integer");
    }
    data.version = value.get<std::uint32_t>();
  } else if (name == "scanRoots") {
    if (!value.is_array()) return std::unexpected("scanRoots must be an array");
    for (const Json& root : value) {
      if (!root.is_string()) return std::unexpected("scanRoots must hold strings");
      data.scan_roots.push_back(root.get<std::string>());
    }
  } else if (name == "lastScanMs") {
    if (value.is_null()) return {};
    if (!value.is_number_unsigned()) return std::unexpected("lastScanMs must be an unsigned integer");
    data.last_scan_ms = value.get<std::uint64_t>();
  } else if (name == kHistoryMember) {
    return read_history(value, kHistoryMember, false, data.reclaim_history);
  } else if (name == kLaterCategoriesHistoryMember) {
    return read_history(value, kLaterCategoriesHistoryMember, true, later_categories_history);
  } else if (name == kIntentsMember) {
    read_intents(value, data.reclaim_intents);
  } else if (name == "preferences") {
    auto preferences = domain::read_preferences(value);
    if (!preferences) return std::unexpected(preferences.error());
    data.preferences = std::move(*preferences);
  }
  return {};
}

}  // namespace

std::string temporary_file_name(const std::string& data_file) { return with_extension(data_file, "json.tmp"); }

std::string lock_file_name(const std::string& data_file) { return with_extension(data_file, "json.lock"); }

std::string backup_file_name(const std::string& data_file, std::uint64_t now_ms) {
  return with_extension(data_file, "json.bak." + std::to_string(now_ms));
}

std::string second_backup_file_name(const std::string& data_file, std::uint64_t now_ms, long process_id) {
  return with_extension(data_file, "json.bak." + std::to_string(now_ms) + "." + std::to_string(process_id));
}

std::expected<AppData, std::string> parse_app_data(std::string_view text) {
  auto json = domain::parse_json_strict(text);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return std::unexpected("the data file must hold an object");
  AppData data;
  std::vector<domain::ReclaimRecord> later_categories_history;
  for (const auto& [name, value] : json->items()) {
    if (auto read = read_member(name, value, data, later_categories_history); !read) {
      return std::unexpected(read.error());
    }
  }
  if (!later_categories_history.empty()) {
    data.reclaim_history = merge_by_time(std::move(data.reclaim_history), std::move(later_categories_history));
  }
  if (data.version >= 2) return std::unexpected("the data file was written by a newer version");
  data.version = 1;
  return data;
}

AppData load(const std::string& data_file, LoadNotice* notice) {
  sweep_stale_temporaries(data_file);
  std::string text;
  const ReadOutcome outcome = read_file(data_file, text);
  if (outcome == ReadOutcome::Missing) return AppData{};
  if (outcome == ReadOutcome::Read && domain::is_valid_utf8(text)) {
    if (auto data = parse_app_data(text)) return std::move(*data);
  }
  auto backup = back_up(data_file);
  if (notice != nullptr) notice->backup_file_name = std::move(backup);
  return AppData{};
}

std::expected<std::string, std::string> to_file_text(const AppData& data) {
  Json roots = Json::array();
  for (const std::string& root : data.scan_roots) {
    if (!domain::is_valid_utf8(root)) {
      return std::unexpected(std::string(domain::kInvalidUtf8PathMessage));
    }
    roots.push_back(root);
  }
  Json history = Json::array();
  Json later_categories_history = Json::array();
  for (const domain::ReclaimRecord& record : data.reclaim_history) {
    auto written = domain::to_json(record);
    if (!written) return std::unexpected(written.error());
    (is_read_by_every_release(record.category) ? history : later_categories_history).push_back(std::move(*written));
  }
  Json json = Json::object();
  json["version"] = 1;
  json["scanRoots"] = std::move(roots);
  json["lastScanMs"] = data.last_scan_ms ? Json(*data.last_scan_ms) : Json(nullptr);
  json[kHistoryMember] = std::move(history);
  json["preferences"] = domain::to_json(data.preferences);
  if (!later_categories_history.empty()) json[kLaterCategoriesHistoryMember] = std::move(later_categories_history);
  if (!data.reclaim_intents.empty()) {
    Json intents = Json::array();
    for (const domain::ReclaimIntent& intent : data.reclaim_intents) {
      auto written = domain::to_json(intent);
      if (!written) return std::unexpected(written.error());
      intents.push_back(std::move(*written));
    }
    json[kIntentsMember] = std::move(intents);
  }
  try {
    return json.dump(2);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> save(const std::string& data_file, AppData& data) {
  trim_history(data);
  const auto folder = prepare_folder(data_file);
  if (!folder) return std::unexpected(folder.error());
  const auto lock = FolderLock::take(data_file);
  if (!lock) return std::unexpected(lock.error());
  return write_locked(data_file, *folder, data);
}

std::expected<void, std::string> update(const std::string& data_file, AppData& data,
                                        const std::function<void(AppData&)>& change) {
  const auto folder = prepare_folder(data_file);
  if (!folder) return std::unexpected(folder.error());
  const auto lock = FolderLock::take(data_file);
  if (!lock) return std::unexpected(lock.error());
  if (auto current = read_usable(data_file)) data = std::move(*current);
  AppData next = data;
  change(next);
  auto written = write_locked(data_file, *folder, next);
  if (written) data = std::move(next);
  return written;
}

std::string data_file_in(const std::string& data_dir) { return data_dir + "/" + kDataFileName; }

}  // namespace quillbay::store
