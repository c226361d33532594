#include "platform/linux/trash_entry.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "domain/paths.h"
#include "posix/file_io.h"
#include "posix/file_system.h"

namespace quillbay::platform {
namespace {

using posix::UniqueFd;

constexpr std::size_t kMaxRecordBytes = 64 * 1024;

// The volume folder a volume Trash belongs to: <top>/.Trash-<uid> or
// <top>/.Trash/<uid>; nothing for any other folder.
std::optional<std::string> volume_top(const std::string& trash_folder) {
  const std::string uid = std::to_string(::geteuid());
  const auto parent = domain::parent_path(trash_folder);
  if (!parent) return std::nullopt;
  const std::string_view last = domain::last_component(trash_folder);
  if (last == ".Trash-" + uid) return *parent;
  if (last != uid || domain::last_component(*parent) != ".Trash") return std::nullopt;
  return domain::parent_path(*parent);
}

// The Path= of "<name>.trashinfo" as a full path; nothing when the record is
// missing, not a regular file (a FIFO must not stall the read), too large or
// unreadable.
std::optional<std::string> recorded_original(const OpenEntry& entry) {
  const std::string record_name = entry.name + ".trashinfo";
  const UniqueFd file(
      ::openat(entry.info.get(), record_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes) {
    return std::nullopt;
  }
  const auto read = posix::read_all(file.get(), kMaxRecordBytes);
  if (!read) return std::nullopt;
  const std::string& text = *read;

  const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), &g_key_file_free);
  if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  const std::unique_ptr<char, decltype(&g_free)> escaped(
      g_key_file_get_string(keys.get(), "Trash Info", "Path", nullptr), &g_free);
  if (!escaped) return std::nullopt;
  const std::unique_ptr<char, decltype(&g_free)> path(g_uri_unescape_string(escaped.get(), nullptr), &g_free);
  if (!path || *path.get() == '\0') return std::nullopt;
  if (*path.get() == '/' || entry.top.empty()) return std::string(path.get());
  return domain::join_path(entry.top, path.get());
}

}  // namespace

std::optional<OpenEntry> open_entry(const std::string& entry, const std::string& user_data_dir,
                                    const std::optional<domain::DirIdentity>& expected) {
  const auto files_folder = domain::parent_path(entry);
  if (!files_folder || domain::last_component(*files_folder) != "files") return std::nullopt;
  const auto trash_folder = domain::parent_path(*files_folder);
  if (!trash_folder) return std::nullopt;
  OpenEntry open;
  if (!domain::paths_equal(*trash_folder, user_data_dir + "/Trash")) {
    auto top = volume_top(*trash_folder);
    if (!top) return std::nullopt;
    open.top = std::move(*top);
  }
  open.name = std::string(domain::last_component(entry));
  open.files = UniqueFd(::open(files_folder->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  open.info = UniqueFd(::open((*trash_folder + "/info").c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!open.files || !open.info || open.name.empty()) return std::nullopt;
  const auto found = posix::dir_identity_at(open.files.get(), open.name);
  if (!found || (expected && !domain::is_same_folder(*expected, *found))) return std::nullopt;
  open.identity = *found;
  return open;
}

bool names_original(const OpenEntry& entry, const std::string& original_path) {
  const auto recorded = recorded_original(entry);
  return recorded && domain::paths_equal(*recorded, original_path);
}

}  // namespace quillbay::platform
