// Finding a moved folder again in the Trash by what it is, as the start
// after a killed reclaim does.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/freedesktop_trash.h"
#include "posix/file_system.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

namespace quillbay::platform {
namespace {

namespace support = quillbay::testing;

std::optional<std::string> found(FreedesktopTrash& trash, const std::string& path, const domain::DirIdentity& id) {
  const auto entry = trash.find_entry(path, id);
  return entry ? std::optional(entry->path) : std::nullopt;
}

TEST(FreedesktopTrashFind, FindsTheVeryFolderUnderWhicheverNameItGot) {
  support::TempDir dir;
  support::make_dirs(dir / "home");
  FreedesktopTrash trash(dir / "home", dir / "data");
  const std::string files = dir / "data/Trash/files/";
  std::vector<std::string> paths;
  std::vector<domain::DirIdentity> identities;
  for (const char* project : {"one", "two", "three"}) {
    paths.push_back(dir / (std::string("projects/") + project + "/node_modules"));
    support::write_file(paths.back() + "/a.js", project);
    identities.push_back(*posix::dir_identity(paths.back()));
    ASSERT_TRUE(trash.move_to_trash(paths.back(), identities.back()).has_value());
  }
  EXPECT_EQ(found(trash, paths[0], identities[0]), files + "node_modules");
  EXPECT_EQ(found(trash, paths[1], identities[1]), files + "node_modules.2");
  EXPECT_EQ(found(trash, paths[2], identities[2]), files + "node_modules.3");

  // Another folder's identity, or a record naming another path, is not it.
  EXPECT_EQ(found(trash, paths[0], identities[1]), std::nullopt);
  support::write_file(dir / "data/Trash/info/node_modules.2.trashinfo",
                      "[Trash Info]\nPath=" + paths[0] + "\nDeletionDate=2026-01-01T00:00:00\n");
  EXPECT_EQ(found(trash, paths[1], identities[1]), std::nullopt);
  // Nor a folder made again under its entry's name.
  std::filesystem::rename(files + "node_modules.3", dir / "parked");
  support::make_dirs(files + "node_modules.3");
  EXPECT_EQ(found(trash, paths[2], identities[2]), std::nullopt);
}

TEST(FreedesktopTrashFind, FindsAFolderInItsVolumesTrash) {
  support::TempDir dir;
  const support::Ext4Volume volume(dir.path());
  ASSERT_TRUE(volume.mounted()) << volume.problem();
  FreedesktopTrash trash(dir / "home", dir / "data");
  const std::string folder = volume.root() + "/app/node_modules";
  support::write_file(folder + "/a.js", "a");
  const auto identity = *posix::dir_identity(folder);
  ASSERT_TRUE(trash.move_to_trash(folder, identity).has_value());
  const std::string uid = std::to_string(::geteuid());
  EXPECT_EQ(found(trash, folder, identity), volume.root() + "/.Trash-" + uid + "/files/node_modules");
  // With the folder it came from gone too, the volume is still found.
  std::filesystem::remove_all(volume.root() + "/app");
  EXPECT_EQ(found(trash, folder, identity), volume.root() + "/.Trash-" + uid + "/files/node_modules");
}

}  // namespace
}  // namespace quillbay::platform
