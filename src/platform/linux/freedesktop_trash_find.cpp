// Finding a folder again in the freedesktop.org Trash by what it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "domain/paths.h"
#include "platform/linux/freedesktop_trash.h"
#include "platform/linux/trash_entry.h"
#include "posix/listing.h"
#include "posix/stat.h"
#include "posix/unique_fd.h"

namespace quillbay::platform {
namespace {

// The Trash folders that could have taken a folder moved from
// `original_path` on device `dev`: the home Trash, and the volume's own when
// the nearest folder still there above the path lies on that device.
std::vector<std::string> candidate_folders(const std::string& original_path, std::uint64_t dev,
                                           const std::string& user_data_dir) {
  std::vector<std::string> folders{user_data_dir + "/Trash"};
  auto ancestor = domain::parent_path(original_path);
  auto st = ancestor ? posix::stat_path(*ancestor) : std::nullopt;
  while (ancestor && !st) {
    ancestor = domain::parent_path(*ancestor);
    if (ancestor) st = posix::stat_path(*ancestor);
  }
  if (!ancestor || posix::device_number(*st) != dev) return folders;
  const std::string top = mount_root(*ancestor, st->st_dev);
  const std::string base = top == "/" ? "" : top;
  const std::string uid = std::to_string(::geteuid());
  folders.push_back(base + "/.Trash/" + uid);
  folders.push_back(base + "/.Trash-" + uid);
  return folders;
}

// Whether `entry_name` is a name the move gives a folder named `name`:
// the name itself or "<name>.<n>".
bool is_name_of(std::string_view entry_name, std::string_view name) {
  if (entry_name == name) return true;
  if (!entry_name.starts_with(name) || entry_name.size() < name.size() + 2 || entry_name[name.size()] != '.') {
    return false;
  }
  return entry_name.substr(name.size() + 1).find_first_not_of("0123456789") == std::string_view::npos;
}

// The names in the open folder `folder`; those read before a failure.
std::vector<std::string> names_in(int folder) {
  std::vector<std::string> names;
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  const posix::UniqueFd held(listed);
  std::vector<char> buffer(posix::kListingBufferBytes);
  (void)posix::list_directory(held.get(), buffer,
                              [&names](const char* name, unsigned char) { names.emplace_back(name); });
  return names;
}

}  // namespace

std::optional<TrashedEntry> FreedesktopTrash::find_entry(const std::string& original_path,
                                                         const domain::DirIdentity& expected) {
  const std::string_view name = domain::last_component(original_path);
  if (name.empty()) return std::nullopt;
  for (const std::string& folder : candidate_folders(original_path, expected.dev, user_data_dir_)) {
    const auto trash = open_trash_folder(folder, user_data_dir_);
    if (!trash) continue;
    for (const std::string& entry_name : names_in(trash->files.get())) {
      if (!is_name_of(entry_name, name)) continue;
      std::string entry = folder + "/files/" + entry_name;
      const auto open = open_entry(entry, user_data_dir_, expected);
      if (open && names_original(*open, original_path)) return TrashedEntry{std::move(entry)};
    }
  }
  return std::nullopt;
}

}  // namespace quillbay::platform
