#include "store/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "domain/file_system.h"
#include "domain/paths.h"
#include "domain/text.h"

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

ReadOutcome read_file(const std::string& path, std::string& contents) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadOutcome::Unreadable;
    }
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadOutcome::Read;
}

bool exists_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Copies an unusable data file aside; a failed copy is ignored.
void back_up(const std::string& data_file) {
  std::string backup = backup_file_name(data_file, domain::now_ms());
  if (exists_no_follow(backup)) {
    backup = second_backup_file_name(data_file, domain::now_ms(), static_cast<long>(::getpid()));
  }
  std::error_code ignored;
  std::filesystem::copy_file(data_file, backup, ignored);
}

void sync_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the whole text and flushes it to stable storage.
std::expected<void, std::string> write_durably(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(domain::error_text(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(domain::error_text(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return std::unexpected(domain::error_text(errno));
  return {};
}

std::expected<void, std::string> read_member(const std::string& name, const Json& value, AppData& data) {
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
  } else if (name == "reclaimHistory") {
    if (!value.is_array()) return std::unexpected("reclaimHistory must be an array");
    for (const Json& entry : value) {
      auto record = domain::read_reclaim_record(entry);
      if (!record) return std::unexpected(record.error());
      data.reclaim_history.push_back(std::move(*record));
    }
  } else if (name == "preferences") {
    auto preferences = domain::read_preferences(value);
    if (!preferences) return std::unexpected(preferences.error());
    data.preferences = std::move(*preferences);
  }
  return {};
}

}  // namespace

std::string temporary_file_name(const std::string& data_file) { return with_extension(data_file, "json.tmp"); }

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
  for (const auto& [name, value] : json->items()) {
    if (auto read = read_member(name, value, data); !read) return std::unexpected(read.error());
  }
  if (data.version >= 2) return std::unexpected("the data file was written by a newer version");
  data.version = 1;
  return data;
}

AppData load(const std::string& data_file) {
  std::string text;
  switch (read_file(data_file, text)) {
    case ReadOutcome::Missing:
      return AppData{};
    case ReadOutcome::Unreadable:
      back_up(data_file);
      return AppData{};
    case ReadOutcome::Read:
      break;
  }
  if (!domain::is_valid_utf8(text)) {
    back_up(data_file);
    return AppData{};
  }
  auto data = parse_app_data(text);
  if (!data) {
    back_up(data_file);
    return AppData{};
  }
  return std::move(*data);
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
  for (const domain::ReclaimRecord& record : data.reclaim_history) {
    auto written = domain::to_json(record);
    if (!written) return std::unexpected(written.error());
    history.push_back(std::move(*written));
  }
  Json json = Json::object();
  json["version"] = 1;
  json["scanRoots"] = std::move(roots);
  json["lastScanMs"] = data.last_scan_ms ? Json(*data.last_scan_ms) : Json(nullptr);
  json["reclaimHistory"] = std::move(history);
  json["preferences"] = domain::to_json(data.preferences);
  try {
    return json.dump(2);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> save(const std::string& data_file, AppData& data) {
  if (data.reclaim_history.size() > kMaxHistory) {
    const auto excess = static_cast<std::ptrdiff_t>(data.reclaim_history.size() - kMaxHistory);
    data.reclaim_history.erase(data.reclaim_history.begin(), data.reclaim_history.begin() + excess);
  }
  const auto parent = domain::parent_path(data_file);
  if (!parent) return std::unexpected("store path has no parent directory");

  std::error_code error;
  std::filesystem::create_directories(*parent, error);
  if (error) return std::unexpected("could not create data directory: " + error.message());

  auto text = to_file_text(data);
  if (!text) return std::unexpected(text.error());

  const std::string temporary = temporary_file_name(data_file);
  if (auto written = write_durably(temporary, *text); !written) {
    return std::unexpected("could not write data file: " + written.error());
  }
  sync_directory(*parent);
  if (::rename(temporary.c_str(), data_file.c_str()) != 0) {
    return std::unexpected("could not replace data file: " + domain::error_text(errno));
  }
  sync_directory(*parent);
  return {};
}

}  // namespace quillbay::store
