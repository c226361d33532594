/*
 * Builds and removes deep folder chains and special files while holding one open folder descriptor
 * at a time, creating or unlinking each entry relative to it, so no call names a path longer than
 * the one given. remove_tree repeatedly takes the first entry of the current folder: it descends
 * into folders, unlinks anything else, and climbs through ".." to remove each emptied folder.
 * Every failing system call throws a runtime_error with the errno text.
 */
#include "tree_builders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quillbay::testing {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// O_NOFOLLOW makes a symbolic link fail to open instead of being entered.
int open_folder_at(int parent_fd, const char* name) {
  return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The first entry of the folder other than "." and "..", with whether it is
// a folder; empty when there is none.
std::string first_entry(int folder_fd, bool& is_folder) {
  // The duplicate lets closedir close only the copy; it shares folder_fd's read position, so the
  // rewind makes each call list from the start.
  const int listing_fd = ::dup(folder_fd);
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) fail("fdopendir");
  ::rewinddir(listing);
  std::string found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Links are not followed, so a link to a folder is unlinked, not entered.
    if (::fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) fail("fstatat");
    is_folder = S_ISDIR(st.st_mode);
    found = name;
    break;
  }
  ::closedir(listing);
  return found;
}

}  // namespace

std::size_t make_folder_chain(const std::string& parent, std::string_view name, std::size_t depth,
                              std::string_view file_name, std::size_t file_bytes) {
  const std::string folder_name(name);
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("open " + parent);
  for (std::size_t level = 0; level < depth; ++level) {
    if (::mkdirat(fd, folder_name.c_str(), 0755) != 0) fail("mkdirat");
    const int next = open_folder_at(fd, folder_name.c_str());
    if (next < 0) fail("openat");
    ::close(fd);
    fd = next;
  }
  const int file = ::openat(fd, std::string(file_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) fail("create the innermost file");
  const std::string contents(file_bytes, 'x');
  if (::write(file, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) fail("write");
  ::close(file);
  ::close(fd);
  // Each level adds a slash and the name: parent "/t", name "d", depth 3 and "bottom.js" give 2 +
  // 6 + 1 + 9 = 18, the length of "/t/d/d/d/bottom.js".
  return parent.size() + depth * (name.size() + 1) + 1 + file_name.size();
}

void remove_tree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    fail("open " + path);
  }
  // Only the names on the way down are kept, and one descriptor: a chain of
  // thousands of folders would exhaust the descriptor limit otherwise.
  std::vector<std::string> descent;
  for (;;) {
    bool is_folder = false;
    const std::string entry = first_entry(fd, is_folder);
    // An empty folder ends the walk at the top; below it, the walk climbs and removes that folder
    // by the last name in descent.
    if (entry.empty()) {
      if (descent.empty()) break;
      const int up = open_folder_at(fd, "..");
      if (up < 0) fail("openat ..");
      ::close(fd);
      fd = up;
      if (::unlinkat(fd, descent.back().c_str(), AT_REMOVEDIR) != 0) fail("rmdir");
      descent.pop_back();
    } else if (is_folder) {
      const int down = open_folder_at(fd, entry.c_str());
      if (down < 0) fail("openat " + entry);
      ::close(fd);
      fd = down;
      descent.push_back(entry);
    } else if (::unlinkat(fd, entry.c_str(), 0) != 0) {
      fail("unlink " + entry);
    }
  }
  ::close(fd);
  if (::rmdir(path.c_str()) != 0) fail("rmdir " + path);
}

void make_fifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) fail("mkfifo " + path);
}

void make_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating zero, which memcpy copies too.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) fail("socket");
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail("bind " + path);
  ::close(fd);
}

}  // namespace quillbay::testing
