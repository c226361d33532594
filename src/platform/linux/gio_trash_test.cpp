/*
 * Tests GioTrash by running each move in a helper process whose HOME and XDG_DATA_HOME point into
 * a temporary folder, so GIO uses the Trash under data/Trash there. The helper answers "moved", or
 * "error: " followed by GIO's text, and the tests check the moved contents, the .trashinfo record,
 * the numbering of a second folder with the same name, and the error for a missing path.
 */
#include "platform/linux/gio_trash.h"

#include <gtest/gtest.h>

#include "platform/linux/testing/helper_process.h"
#include "support/temp_dir.h"

namespace quillbay::platform {
namespace {

using namespace std::chrono_literals;
namespace support = quillbay::testing;

// Runs inside the helper for the "trash" action; its reply is the only thing sent back, so a
// failure becomes "error: " followed by GIO's message.
std::string trash_in_helper(const std::string& path) {
  const auto moved = GioTrash().move_to_trash(path);
  return moved ? "moved" : "error: " + moved.error();
}

// Namespace-scope initialization makes this call before main; the flag itself is otherwise unused.
[[maybe_unused]] const bool kServesTrash = testing::serve_helper("trash", trash_in_helper);

// A fixture home with its own data folder. GIO uses the home Trash only
// for paths on the home folder's file system (elsewhere it wants the
// volume's own Trash, and refuses one on a tmpfs), so the projects live in
// the same temporary folder as the home.
class GioTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support::make_dirs(dir_ / "home");
    support::make_dirs(dir_ / "data");
  }

  // GIO's own failures come back as a successful reply starting with "error: "; the outer error
  // belongs to running the helper, which has a 20 second limit.
  std::expected<std::string, std::string> trash(const std::string& path) {
    return testing::run_helper(
        {.action = "trash",
         .argument = path,
         .environment = {"HOME=" + dir_ / "home", "XDG_DATA_HOME=" + dir_ / "data"}},
        20s);
  }

  std::string trash_folder(std::string_view relative) const {
    return dir_ / ("data/Trash/" + std::string(relative));
  }

  support::TempDir dir_;
};

TEST_F(GioTrashTest, MovesTheFolderIntoTheHomeTrashAndRecordsItsPlace) {
  const std::string folder = dir_ / "projects/app/node_modules";
  support::write_file(folder + "/left-pad/index.js", "module.exports = 1;\n");

  EXPECT_EQ(trash(folder), "moved");

  EXPECT_FALSE(support::exists(folder));
  EXPECT_TRUE(support::exists(dir_ / "projects/app"));
  EXPECT_EQ(support::read_file(trash_folder("files/node_modules/left-pad/index.js")),
            "module.exports = 1;\n");
  const std::string info = support::read_file(trash_folder("info/node_modules.trashinfo"));
  EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
  EXPECT_NE(info.find("\nPath=" + folder + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
}

TEST_F(GioTrashTest, SecondFolderOfTheSameNameGetsTheNextNumber) {
  const std::string first = dir_ / "projects/one/node_modules";
  const std::string second = dir_ / "projects/two/node_modules";
  support::write_file(first + "/a", "first");
  support::write_file(second + "/b", "second");

  EXPECT_EQ(trash(first), "moved");
  EXPECT_EQ(trash(second), "moved");

  EXPECT_EQ(support::read_file(trash_folder("files/node_modules/a")), "first");
  // With no leftover entry in the way, GIO gives the clash the number 2.
  EXPECT_EQ(support::read_file(trash_folder("files/node_modules.2/b")), "second");
  const std::string info = support::read_file(trash_folder("info/node_modules.2.trashinfo"));
  EXPECT_NE(info.find("\nPath=" + second + "\n"), std::string::npos) << info;
}

TEST_F(GioTrashTest, MissingPathFailsWithGiosMessage) {
  const auto answer = trash(dir_ / "projects/gone/node_modules");
  // The helper itself must answer; only its reply may carry GIO's failure.
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->starts_with("error: ")) << *answer;
  EXPECT_NE(answer->find("No such file or directory"), std::string::npos) << *answer;
}

}  // namespace
}  // namespace quillbay::platform
