/*
 * Reads folder identities, modification times and canonical paths from the system, and wraps its
 * error text and clock.
 */
#include "domain/file_system.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillbay::domain {

std::uint64_t device_number(const struct stat& st) {
  // Through int64_t so that a negative signed st_dev sign-extends to 64 bits.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(st.st_dev));
}

// The stamps stay empty here.
DirIdentity identity_of(const struct stat& st) { return {device_number(st), static_cast<std::uint64_t>(st.st_ino)}; }

std::optional<DirIdentity> dir_identity(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a folder is not a folder here.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return identity_of(st);
}

std::optional<std::uint64_t> mtime_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  // For example 2 s and 345,678,901 ns give 2345 ms; the part below a millisecond is dropped.
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

std::expected<std::string, std::string> canonicalize(const std::string& path) {
  // realpath allocates the result; the unique_ptr frees it with free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  // errno is read straight after realpath, before anything else can change it.
  if (!resolved) return std::unexpected(error_text(errno));
  return std::string(resolved.get());
}

std::string error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  return text;
}

std::uint64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace quillbay::domain
