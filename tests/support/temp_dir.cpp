/*
 * Creates and removes unique temporary folders and supplies small file helpers for fixture trees.
 * The writers and lstat-based helpers throw on failure, while read_file and the destructor swallow
 * errors.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillbay::testing {
namespace fs = std::filesystem;

namespace {

std::string default_parent() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(default_parent()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "/quillbay-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern then holds the created path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  ::chmod(pattern.c_str(), 0755);
  path_ = pattern;
}

TempDir::~TempDir() {
  // Make every folder writable again first: tests lock some of them.
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinks are skipped so chmod never follows one to a folder outside the tree; errors are
    // ignored so cleanup goes as far as it can.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      ::chmod(it->path().c_str(), 0755);
    }
  }
  // The error-code overload keeps remove_all from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

void make_dirs(const std::string& path) { fs::create_directories(path); }

void write_file(const std::string& path, std::string_view contents) {
  make_dirs(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("could not write " + path);
}

void write_file_of_size(const std::string& path, std::size_t size) { write_file(path, std::string(size, 'x')); }

void make_symlink(const std::string& target, const std::string& link) {
  make_dirs(fs::path(link).parent_path());
  fs::create_symlink(target, link);
}

void make_hard_link(const std::string& existing, const std::string& link) {
  make_dirs(fs::path(link).parent_path());
  fs::create_hard_link(existing, link);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  // A missing file leaves nothing to copy, so the result is an empty string, not an error.
  buffer << in.rdbuf();
  return buffer.str();
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat rather than stat, so a dangling symlink still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

unsigned long long allocated_bytes(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat failed: " + path);
  // st_blocks counts 512-byte units whatever the file system's block size; for example, 8 blocks
  // give 4096 bytes.
  return static_cast<unsigned long long>(st.st_blocks) * 512;
}

void set_mtime(const std::string& path, long long seconds, long nanoseconds) {
  // Both entries set the access and modification times to the same value.
  const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                    {static_cast<time_t>(seconds), nanoseconds}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed: " + path);
  }
}

}  // namespace quillbay::testing
