// Which Trash folders an entry may come from: the user's home Trash and a
// volume's own Trash at the top of its mount, owned by the user, and
// nothing else whatever its name says.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/freedesktop_trash.h"
#include "platform/linux/trash_entry.h"
#include "posix/file_system.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

namespace quillbay::platform {
namespace {

namespace support = quillbay::testing;

constexpr uid_t kSomeoneElse = 65534;  // nobody

// The effective uid as text, as it appears in .Trash-<uid> and .Trash/<uid>.
const std::string kUid = std::to_string(::geteuid());

// lchown changes the entry itself, never a link's target; giving a file to another uid needs
// privilege, and the assert stops the case where it is lacking.
void own_by_someone_else(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), kSomeoneElse, kSomeoneElse), 0); }

// Where a case puts its Trash folder: the folder, the one its records'
// relative paths start from (empty: full paths), and the reason expected
// (empty: accepted).
struct Place {
  std::string folder;
  std::string top;
  std::string refusal;
};

class TrashPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every case needs the mounted ext4 volume; without it the test stops with the reason the
    // mount gave.
    ASSERT_TRUE(volume_.mounted()) << volume_.problem();
    // trash_ below takes dir_/home and dir_/data as its home and user data folders, so both must
    // exist.
    support::make_dirs(dir_ / "home");
    support::make_dirs(dir_ / "data");
  }

  // A Trash folder at `folder` (files/ and info/), made unless it exists.
  static void make_trash(const std::string& folder) {
    support::make_dirs(folder + "/files");
    support::make_dirs(folder + "/info");
  }

  // A shared .Trash at the top of the volume, sticky unless told otherwise.
  std::string make_shared(bool sticky = true) const {
    const std::string shared = volume_.root() + "/.Trash";
    support::make_dirs(shared);
    // 01777 is full access with the sticky bit; 0777 leaves the bit off, which the Trash must
    // refuse.
    std::filesystem::permissions(shared, sticky ? std::filesystem::perms(01777) : std::filesystem::perms(0777));
    return shared;
  }

  support::TempDir dir_;
  support::TempDir volume_place_;
  // Members are built in declaration order, so volume_place_ exists before volume_ mounts there.
  support::Ext4Volume volume_{volume_place_.path()};
  FreedesktopTrash trash_{dir_ / "home", dir_ / "data"};
};

TEST_F(TrashPlaceTest, OnlyTheUsersOwnTrashFoldersAreUsed) {
  const std::string vol = volume_.root();
  struct Case {
    const char* what;
    std::function<Place()> make;
  };
  // Each case builds its place only when the loop reaches it, and the loop removes it afterwards.
  const Case cases[] = {
      {"the home Trash",
       [&] {
         make_trash(dir_ / "data/Trash");
         return Place{dir_ / "data/Trash", "", ""};
       }},
      {"a volume's .Trash-<uid>",
       [&] {
         make_trash(vol + "/.Trash-" + kUid);
         return Place{vol + "/.Trash-" + kUid, vol, ""};
       }},
      {"a volume's .Trash/<uid>",
       [&] {
         make_trash(make_shared() + "/" + kUid);
         return Place{vol + "/.Trash/" + kUid, vol, ""};
       }},
      {".Trash-<uid> deep in a project",
       [&] {
         const std::string project = dir_ / "projects/app";
         make_trash(project + "/.Trash-" + kUid);
         // A folder named .Trash-<uid> is refused when its parent is not a mount root, however
         // real and owned it is.
         return Place{project + "/.Trash-" + kUid, project, project + " is not the top of a volume"};
       }},
      {".Trash-<uid> in a folder of a volume",
       [&] {
         make_trash(vol + "/work/.Trash-" + kUid);
         return Place{vol + "/work/.Trash-" + kUid, vol + "/work", vol + "/work is not the top of a volume"};
       }},
      {".Trash/<uid> deep in a project",
       [&] {
         const std::string project = dir_ / "projects/app";
         support::make_dirs(project + "/.Trash");
         std::filesystem::permissions(project + "/.Trash", std::filesystem::perms(01777));
         make_trash(project + "/.Trash/" + kUid);
         return Place{project + "/.Trash/" + kUid, project, project + " is not the top of a volume"};
       }},
      {"the volume's .Trash-<uid> owned by someone else",
       [&] {
         make_trash(vol + "/.Trash-" + kUid);
         // Only the per-user folder changes owner; files/ and info/ stay this user's, so the
         // refusal names the folder itself.
         own_by_someone_else(vol + "/.Trash-" + kUid);
         return Place{vol + "/.Trash-" + kUid, vol, vol + "/.Trash-" + kUid + " is not yours"};
       }},
      {"the volume's .Trash-<uid> a link to a Trash-like folder",
       [&] {
         make_trash(vol + "/elsewhere");
         // The link points at a complete Trash on the same volume, so only the link check can
         // refuse it.
         support::make_symlink(vol + "/elsewhere", vol + "/.Trash-" + kUid);
         return Place{vol + "/.Trash-" + kUid, vol, vol + "/.Trash-" + kUid + " is a link"};
       }},
      {"the volume's .Trash/<uid> owned by someone else",
       [&] {
         make_trash(make_shared() + "/" + kUid);
         own_by_someone_else(vol + "/.Trash/" + kUid);
         return Place{vol + "/.Trash/" + kUid, vol, vol + "/.Trash/" + kUid + " is not yours"};
       }},
      {"a .Trash that is not sticky",
       [&] {
         make_trash(make_shared(false) + "/" + kUid);
         return Place{vol + "/.Trash/" + kUid, vol, vol + "/.Trash is not a sticky folder"};
       }},
      {"a .Trash that is a link to a sticky folder",
       [&] {
         support::make_dirs(vol + "/shared");
         std::filesystem::permissions(vol + "/shared", std::filesystem::perms(01777));
         make_trash(vol + "/shared/" + kUid);
         // A sticky folder reached through a link named .Trash is refused before its stickiness is
         // looked at.
         support::make_symlink(vol + "/shared", vol + "/.Trash");
         return Place{vol + "/.Trash/" + kUid, vol, vol + "/.Trash is a link"};
       }},
      {"another user's .Trash-<uid>",
       [&] {
         // 4242 is not this user's uid here, so the name fits neither form of a volume Trash.
         make_trash(vol + "/.Trash-4242");
         return Place{vol + "/.Trash-4242", vol,
                      vol + "/.Trash-4242 is neither your home Trash nor the Trash of a volume"};
       }},
      {"a Trash folder of another data folder",
       [&] {
         // Named Trash, but not under the data folder trash_ was given.
         make_trash(dir_ / "other/Trash");
         return Place{dir_ / "other/Trash", "",
                      dir_ / "other/Trash" + " is neither your home Trash nor the Trash of a volume"};
       }},
      {"the volume reached through a link",
       [&] {
         make_trash(vol + "/.Trash-" + kUid);
         support::make_symlink(vol, dir_ / "volume-link");
         // The volume top is reached through a link, so opening it without links fails with the
         // system's text for a link loop.
         return Place{dir_ / "volume-link/.Trash-" + kUid, vol,
                      dir_ / "volume-link" + ": Too many levels of symbolic links"};
       }},
      {"files/ of the home Trash a link",
       [&] {
         make_trash(dir_ / "parked");
         support::make_dirs(dir_ / "data/Trash/info");
         support::make_symlink(dir_ / "parked/files", dir_ / "data/Trash/files");
         // The home Trash itself is opened by path, but files/ inside it must still not be a link.
         return Place{dir_ / "data/Trash", "", dir_ / "data/Trash/files is a link"};
       }},
      {"info/ of the home Trash owned by someone else",
       [&] {
         make_trash(dir_ / "data/Trash");
         own_by_someone_else(dir_ / "data/Trash/info");
         return Place{dir_ / "data/Trash", "", dir_ / "data/Trash/info is not yours"};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Place place = c.make();
    // A folder in the place's files/ with a record naming a free original
    // path next to it, as a move there would leave it.
    const std::string original = (place.top.empty() ? dir_ / "projects" : place.top) + "/moved-away";
    support::make_dirs(std::filesystem::path(original).parent_path());
    const std::string entry = place.folder + "/files/moved-away";
    support::write_file(entry + "/kept.txt", "kept");
    // Home-Trash records hold the full path, volume records a path relative to the top.
    const std::string relative = place.top.empty() ? original : "moved-away";
    support::write_file(place.folder + "/info/moved-away.trashinfo",
                        "[Trash Info]\nPath=" + relative + "\nDeletionDate=2026-01-01T00:00:00\n");
    // Taken before any call, so holds and restore can require this same folder.
    const auto identity = posix::dir_identity(entry);
    ASSERT_TRUE(identity.has_value());

    const auto checked = trash_.check_place(entry);
    // An accepted place gives an empty string, so one comparison checks both acceptance and the
    // exact reason.
    EXPECT_EQ(checked ? std::string() : checked.error(), place.refusal);
    const bool accepted = place.refusal.empty();
    EXPECT_EQ(trash_.holds(entry, original, identity), accepted);
    // A refused place must also refuse erase with NotInTrash and leave the entry's content in
    // place.
    if (!accepted) {
      const auto erased = trash_.erase(entry, original, *identity);
      ASSERT_FALSE(erased.has_value());
      EXPECT_EQ(erased.error().reason, EraseFailure::Reason::NotInTrash);
      EXPECT_TRUE(support::exists(entry + "/kept.txt"));
    }
    // Restore moves the entry back only for an accepted place; otherwise the entry stays and
    // nothing appears at the original.
    const auto restored = trash_.restore(entry, original, identity);
    EXPECT_EQ(restored.has_value(), accepted);
    EXPECT_EQ(support::exists(original + "/kept.txt"), accepted);
    EXPECT_EQ(support::exists(entry), !accepted);

    // Removes everything any case may have made, so no case sees another's folders; the volume
    // itself stays mounted.
    for (const std::string& made :
         {dir_ / "data/Trash", dir_ / "projects", dir_ / "other", dir_ / "parked", dir_ / "volume-link",
          vol + "/.Trash-" + kUid, vol + "/.Trash-4242", vol + "/.Trash", vol + "/shared", vol + "/work",
          vol + "/elsewhere", vol + "/moved-away"}) {
      std::filesystem::remove_all(made);
    }
  }
}

TEST_F(TrashPlaceTest, AnEntryOutsideAFilesFolderIsRefused) {
  make_trash(dir_ / "data/Trash");
  support::make_dirs(dir_ / "data/Trash/info/moved-away");
  const std::string entry = dir_ / "data/Trash/info/moved-away";
  // info/ holds records, not entries, so a folder there is refused even in the home Trash.
  EXPECT_EQ(trash_.check_place(entry).error(), entry + " is not inside the files folder of a Trash");
  EXPECT_FALSE(trash_.holds(entry, dir_ / "moved-away", std::nullopt));
}

}  // namespace
}  // namespace quillbay::platform
