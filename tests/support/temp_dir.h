// Small builders for fixture trees in a temporary folder.
#pragma once

#include <string>
#include <string_view>

namespace quillbay::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents at the
// end of the scope. It is world-readable so unprivileged children can walk
// fixtures inside it.
class TempDir {
 public:
  TempDir();
  // A fresh folder under `parent` instead.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `relative` joined to the folder.
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// Creates the folder and its missing parents.
void make_dirs(const std::string& path);
// Writes a file (creating its parents) with the given contents.
void write_file(const std::string& path, std::string_view contents);
// A file of `size` bytes of data, so that it occupies real blocks.
void write_file_of_size(const std::string& path, std::size_t size);
void make_symlink(const std::string& target, const std::string& link);
void make_hard_link(const std::string& existing, const std::string& link);
std::string read_file(const std::string& path);
bool exists(const std::string& path);  // lstat succeeds
// st_blocks * 512 of the file (lstat).
unsigned long long allocated_bytes(const std::string& path);
// Sets the modification time of `path` itself (not following a link).
void set_mtime(const std::string& path, long long seconds, long nanoseconds);

}  // namespace quillbay::testing
