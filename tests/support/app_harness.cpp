/*
 * Drives the core through its command dispatch and gives it a trash that is a plain folder of the
 * fixture. AppHarness builds the core with references to its own sink, trash, reveal recorder and
 * process runner, so the core is ended before those members. call turns the reply callback into a
 * blocking wait, and ok, error and scan build on it.
 */
#include "support/app_harness.h"

#include <fcntl.h>
#include <stdio.h>

#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/erase_failure.h"
#include "posix/file_system.h"
#include "posix/remove_tree.h"
#include "posix/unique_fd.h"

namespace quillbay::testing {

std::expected<platform::TrashedEntry, platform::TrashFailure> FolderTrash::move_to_trash(
    const std::string& path, const domain::DirIdentity& expected) {
  // A set fail_with fails the move without touching the disk.
  if (fail_with) return std::unexpected(platform::TrashFailure{false, *fail_with});
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  // The number is the index the path will take in moved, so entry(n) rebuilds the name; a failed
  // move is not recorded and its number is reused.
  const std::string target =
      folder_ + "/" + std::to_string(moved.size()) + "-" + std::filesystem::path(path).filename().string();
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(platform::TrashFailure{false, posix::error_text(errno)});
  }
  const auto arrived = posix::dir_identity(target);
  // Whatever arrived is checked against the expected folder; if it differs it is renamed back and
  // the failure carries true as its first field.
  if (!arrived || !domain::is_same_folder(expected, *arrived)) {
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
      ADD_FAILURE() << "could not put back what arrived in place of " << path;
    }
    return std::unexpected(platform::TrashFailure{true, {}});
  }
  moved.push_back(path);
  // The throw comes after the move is recorded, so the folder stays held though the caller sees an
  // exception.
  if (throw_after_move) throw std::runtime_error("fault after the move");
  return platform::TrashedEntry{target};
}

std::expected<void, std::string> FolderTrash::check_place(const std::string& entry) {
  if (std::filesystem::path(entry).parent_path() == folder_) return {};
  return std::unexpected(entry + " is not in " + folder_);
}

bool FolderTrash::holds(const std::string& entry, const std::string& original_path,
                        const std::optional<domain::DirIdentity>& expected) {
  for (std::size_t n = 0; n < moved.size(); ++n) {
    // The first index with that entry name decides: the folder must still exist, have come from
    // original_path and, if expected is given, be that same folder.
    if (this->entry(n) != entry) continue;
    const auto found = posix::dir_identity(entry);
    return moved[n] == original_path && found && (!expected || domain::is_same_folder(*expected, *found));
  }
  return false;
}

std::optional<platform::TrashedEntry> FolderTrash::find_entry(const std::string& original_path,
                                                              const domain::DirIdentity& expected) {
  for (std::size_t n = 0; n < moved.size(); ++n) {
    if (holds(entry(n), original_path, expected)) return platform::TrashedEntry{entry(n)};
  }
  return std::nullopt;
}

std::expected<void, platform::RestoreFailure> FolderTrash::restore(const std::string& entry,
                                                                   const std::string& original_path,
                                                                   const std::optional<domain::DirIdentity>& expected) {
  using Reason = platform::RestoreFailure::Reason;
  if (!holds(entry, original_path, expected)) return std::unexpected(platform::RestoreFailure{Reason::NotInTrash, {}});
  if (::renameat2(AT_FDCWD, entry.c_str(), AT_FDCWD, original_path.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  // errno is saved first and mapped: an existing target gives Occupied, a missing path gives
  // ParentMissing.
  if (error == EEXIST) return std::unexpected(platform::RestoreFailure{Reason::Occupied, {}});
  if (error == ENOENT) return std::unexpected(platform::RestoreFailure{Reason::ParentMissing, {}});
  return std::unexpected(platform::RestoreFailure{Reason::Other, posix::error_text(error)});
}

std::expected<void, platform::EraseFailure> FolderTrash::erase(const std::string& entry,
                                                               const std::string& original_path,
                                                               const domain::DirIdentity& expected) {
  using Reason = platform::EraseFailure::Reason;
  // Identity is not checked here but passed to the removal, which works relative to a descriptor
  // of the trash folder.
  if (!holds(entry, original_path, std::nullopt))
    return std::unexpected(platform::EraseFailure{Reason::NotInTrash, {}});
  const posix::UniqueFd folder(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const auto removed =
      posix::remove_tree_at(folder.get(), std::filesystem::path(entry).filename().string(), expected, 2);
  if (removed) return {};
  return std::unexpected(platform::erase_failure_of(removed.error()));
}

std::string FolderTrash::entry(std::size_t n) const {
  return folder_ + "/" + std::to_string(n) + "-" + std::filesystem::path(moved.at(n)).filename().string();
}

AppHarness::AppHarness(app::Seams seams, platform::Trash* trash_to_use)
    : home(dir / "home"),
      data_file(dir / "data/io.quillbay.Quillbay/quillbay.json"),
      trash(dir / "trash"),
      trash_in_use_(trash_to_use ? trash_to_use : &trash) {
  make_dirs(home);
  restart(std::move(seams));
}

AppHarness::~AppHarness() { application.reset(); }

void AppHarness::restart(app::Seams seams) {
  // The old core ends before the new one starts, so two never share the data file; the sink is
  // emptied of its events.
  application.reset();
  sink.clear();
  application = std::make_unique<app::Application>(app::StartupPaths{data_file, home, {}},
                                                   app::PlatformServices{*trash_in_use_, reveal, processes}, sink,
                                                   std::move(seams));
}

app::CommandResult AppHarness::call(const std::string& name, const Json& args) {
  std::promise<app::CommandResult> answer;
  auto future = answer.get_future();
  int replies = 0;
  // The reply may come on another thread; the promise hands it over and future.get waits for it
  // without a time limit.
  application->dispatch(name, args, [&](app::CommandResult result) {
    ++replies;
    answer.set_value(std::move(result));
  });
  auto result = future.get();
  EXPECT_EQ(replies, 1) << name;
  return result;
}

Json AppHarness::ok(const std::string& name, const Json& args) {
  auto result = call(name, args);
  EXPECT_TRUE(result.has_value()) << name << ": " << result.error();
  // On an error the recorded failure is followed by a null Json, so the test can keep running.
  return result.value_or(Json());
}

std::string AppHarness::error(const std::string& name, const Json& args) {
  auto result = call(name, args);
  EXPECT_FALSE(result.has_value()) << name << " succeeded: " << result->dump();
  return result ? std::string() : result.error();
}

Json AppHarness::scan() {
  const Json id = ok("start_scan");
  // The start_scan reply is the scan's id, whose completion event the sink waits for.
  return sink.wait_for_completion(id.get<std::uint64_t>());
}

}  // namespace quillbay::testing
