/*
 * Tests validate_target, the check run before an item is moved. Each test builds folders on disk
 * through the fixture and makes a ScanItem for them. It then changes the disk or the item and
 * compares the fixture's refusal message, or "accepted", with the expected one. The cases cover
 * the item's own fields, device and inode identity against the scan, symlinks, replaced folders,
 * containment in the configured roots in canonical form, the node_modules shape, DerivedData
 * placement and folders too important to move.
 */
#include "reclaim/validate.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "posix/file_system.h"
#include "support/fixture_tree.h"
#include "support/validate_fixture.h"

namespace quillbay::reclaim {
namespace {

using domain::ScanCategory;
using domain::ScanItem;

// Builds items the way the scan records them, so each test starts from an item validate_target
// accepts and changes one thing.
class ValidateTest : public testing::ValidateFixture {
 protected:
  // An item as the scan records it, with the folder's identity now.
  static ScanItem item(ScanCategory category, const std::string& path,
                       const std::optional<std::string>& project = std::nullopt) {
    ScanItem scanned = scanned_item(category, path);
    // For a node_modules item, project is the owning folder whose package.json must still be there
    // at validation.
    scanned.project_path = project;
    return scanned;
  }

  ScanItem project(const std::string& folder) {
    // make_js_project returns the node_modules path it made, which becomes the item's path. The
    // folder itself becomes project_path.
    return item(ScanCategory::NodeModules, testing::make_js_project(folder, 1000), folder);
  }
};

TEST_F(ValidateTest, AcceptsAProjectAndGivesItsCanonicalPathAndIdentity) {
  const ScanItem scanned = project(root + "/app");
  const auto target = validate_target(scanned, home, roots);
  // The error is streamed only on failure, so a failing run shows the refusal text.
  ASSERT_TRUE(target.has_value()) << target.error();
  EXPECT_EQ(target->canonical_path, *posix::canonicalize(root + "/app/node_modules"));
  // The identity handed on is the one the scan recorded, not a fresh read.
  EXPECT_EQ(target->identity, domain::recorded_identity(scanned));
}

TEST_F(ValidateTest, RefusesByTheItemsOwnFieldsFirst) {
  ScanItem base = project(root + "/app");
  struct Case {
    std::function<void(ScanItem&)> change;
    const char* message;
  };
  // Each case changes one thing on an accepted item; the order of cases follows the order of the
  // checks.
  const Case cases[] = {
      {[](ScanItem& i) {
         // Ineligible together with an unsupported category: the eligibility message wins, so
         // eligibility is checked before the category.
         i.eligible = false;
         i.category = ScanCategory::XcodeArchives;
       },
       "This item is not eligible for reclaim."},
      {[](ScanItem& i) { i.cleanup_supported = false; }, "This item does not support cleanup."},
      {[](ScanItem& i) { i.category = ScanCategory::XcodeArchives; },
       "Cleanup is not available for this category yet."},
      {[](ScanItem& i) { i.category = ScanCategory::Docker; }, "Cleanup is not available for this category yet."},
      {[](ScanItem& i) { i.path = "app/node_modules"; }, "Path is not absolute."},
      {[&](ScanItem& i) { i.path = root + "/app/../app/node_modules"; }, "Path contains traversal components."},
      {[&](ScanItem& i) { i.path = root + "/missing/node_modules"; },
       "The item no longer exists at its original location."},
      {[](ScanItem& i) { i.path_dev.reset(); }, "Item identity is missing; rescan and try again."},
      {[](ScanItem& i) { i.path_ino.reset(); }, "Item identity is missing; rescan and try again."},
      {[](ScanItem& i) { *i.path_ino += 1; }, "The item at this path changed since the scan; not removing."},
      {[](ScanItem& i) { *i.path_dev += 1; }, "The item at this path changed since the scan; not removing."},
  };
  // Each case starts from a fresh copy of base, so changes never pile up across cases.
  for (const Case& c : cases) {
    ScanItem changed = base;
    c.change(changed);
    EXPECT_EQ(refusal(changed), c.message);
  }
  ScanItem doubled = base;
  // Unlike a .. component, doubled slashes and . components are accepted.
  doubled.path = root + "//app/./node_modules";
  EXPECT_EQ(refusal(doubled), "accepted");
  // A node_modules is re-checked by its category's row, whatever kind its record names.
  ScanItem named = base;
  named.kind = "cargo";
  EXPECT_EQ(refusal(named), "accepted");
}

TEST_F(ValidateTest, RefusesFoldersThatChangedOnDisk) {
  const ScanItem linked = project(root + "/linked");
  const ScanItem file = project(root + "/file");
  const ScanItem recreated = project(root + "/recreated");
  const ScanItem no_manifest = project(root + "/no-manifest");
  const ScanItem linked_manifest = project(root + "/linked-manifest");

  std::filesystem::remove_all(linked.path);
  testing::make_dirs(dir / "elsewhere");
  // The node_modules is replaced by a symlink to a real folder elsewhere.
  testing::make_symlink(dir / "elsewhere", linked.path);
  std::filesystem::remove_all(file.path);
  testing::write_file(file.path, "not a folder");
  testing::make_dirs(root + "/recreated/new");  // made first, so its inode differs
  std::filesystem::remove_all(recreated.path);
  std::filesystem::rename(root + "/recreated/new", recreated.path);
  // Guards the case: if the filesystem reused the inode, the recreated refusal would prove
  // nothing.
  ASSERT_NE(posix::dir_identity(recreated.path)->ino, *recreated.path_ino);
  std::filesystem::remove(root + "/no-manifest/package.json");
  std::filesystem::remove(root + "/linked-manifest/package.json");
  testing::write_file(dir / "real-package.json", "{}");
  // A package.json that is a symlink counts as missing, just like a deleted one.
  testing::make_symlink(dir / "real-package.json", root + "/linked-manifest/package.json");

  EXPECT_EQ(refusal(linked), "The path is now a symlink; refusing to follow it.");
  EXPECT_EQ(refusal(file), "The item is no longer a directory.");
  EXPECT_EQ(refusal(recreated), "The item at this path changed since the scan; not removing.");
  EXPECT_EQ(refusal(no_manifest), "The owning project no longer has a package.json; not removing.");
  EXPECT_EQ(refusal(linked_manifest), "The owning project no longer has a package.json; not removing.");
}

TEST_F(ValidateTest, ContainmentAndProtectedFolders) {
  const ScanItem app = project(root + "/app");
  // With no roots configured, no item is contained in one.
  roots.clear();
  EXPECT_EQ(refusal(app), "The item is no longer inside a configured scan folder.");

  // A root reached through a symbolic link: compared in canonical form.
  testing::make_symlink(root, dir / "root-link");
  const ScanItem through_link =
      item(ScanCategory::NodeModules, dir / "root-link/app/node_modules", dir / "root-link/app");
  // The root is given through the link and the item path through the link too. Both pass, and so
  // does the real root, because both sides are canonicalized.
  roots = {dir / "root-link"};
  EXPECT_EQ(refusal(through_link), "accepted");
  roots = {root};
  EXPECT_EQ(refusal(through_link), "accepted");

  // A node_modules that is itself a root passes containment and is protected.
  roots = {root + "/app/node_modules"};
  EXPECT_EQ(refusal(app), "Refusing to remove a protected directory.");

  // /a/bc is not inside /a/b.
  const ScanItem sibling = project(dir / "rootbc/app");
  roots = {root};
  EXPECT_EQ(refusal(sibling), "The item is no longer inside a configured scan folder.");
}

TEST_F(ValidateTest, NodeModulesMustStillLookLikeOne) {
  testing::make_dirs(root + "/app/deps");
  testing::write_file(root + "/app/package.json", "{}");
  // The owning project has a package.json, but the folder is named deps, so the name check refuses
  // it.
  const ScanItem renamed = item(ScanCategory::NodeModules, root + "/app/deps", root + "/app");
  EXPECT_EQ(refusal(renamed), "The path no longer looks like a node_modules directory.");

  // The stored path goes through a link whose target is not called node_modules.
  testing::make_dirs(root + "/web/real-deps");
  testing::write_file(root + "/web/package.json", "{}");
  testing::make_symlink(root + "/web/real-deps", root + "/web/node_modules");
  const ScanItem via_link = item(ScanCategory::NodeModules, root + "/web/node_modules", root + "/web");
  // The link is refused as a symlink before its target's name is ever looked at.
  EXPECT_EQ(refusal(via_link), "The path is now a symlink; refusing to follow it.");
}

TEST_F(ValidateTest, DerivedDataOnlyDirectChildrenAndNotTheRoots) {
  // make_derived_data returns the App folder directly inside the home's DerivedData.
  const std::string app = testing::make_derived_data(home, "App-abcdefghij", 1000);
  testing::make_dirs(app + "/Build");
  const std::string derived_data = home + "/Library/Developer/Xcode/DerivedData";
  roots.clear();  // the roots play no part for DerivedData
  // A direct child is accepted even with no roots configured.
  EXPECT_EQ(refusal(item(ScanCategory::XcodeDerivedData, app)), "accepted");
  // A grandchild and DerivedData itself are both refused by the same direct-child rule.
  EXPECT_EQ(refusal(item(ScanCategory::XcodeDerivedData, app + "/Build")),
            "The item is not directly inside Xcode DerivedData.");
  EXPECT_EQ(refusal(item(ScanCategory::XcodeDerivedData, derived_data)),
            "The item is not directly inside Xcode DerivedData.");
  const ScanItem elsewhere = item(ScanCategory::XcodeDerivedData, root);
  EXPECT_EQ(refusal(elsewhere), "The item is not directly inside Xcode DerivedData.");
}

TEST_F(ValidateTest, NeverMovesTheRootItsChildrenTheHomeOrItsAncestorsWhateverTheCategory) {
  // With "/" as the root, containment passes for every path, so only the importance rule can
  // refuse.
  roots = {"/"};
  // The filesystem root, one of its children, the home, and dir, the folder holding the home.
  for (const std::string& path : {std::string("/"), std::string("/usr"), home, dir.path()}) {
    for (const ScanCategory category : {ScanCategory::NodeModules, ScanCategory::XcodeDerivedData}) {
      // The same message for both categories; streaming path names the one that failed.
      EXPECT_EQ(refusal(item(category, path)), "This folder is too important to move to the Trash.") << path;
    }
  }
}

TEST_F(ValidateTest, DerivedDataLinkedToTheHomeOffersNothing) {
  testing::make_dirs(home + "/Documents");
  testing::make_dirs(home + "/Library/Developer/Xcode");
  // DerivedData links to the home, so its Documents child resolves to the home's own Documents.
  // That folder is refused as too important, though it sits directly inside DerivedData.
  testing::make_symlink(home, home + "/Library/Developer/Xcode/DerivedData");
  const ScanItem documents =
      item(ScanCategory::XcodeDerivedData, home + "/Library/Developer/Xcode/DerivedData/Documents");
  EXPECT_EQ(refusal(documents), "This folder is too important to move to the Trash.");

  // A link to another disk's folder is normal and keeps working.
  std::filesystem::remove(home + "/Library/Developer/Xcode/DerivedData");
  testing::make_dirs(dir / "other-disk/DerivedData/App-abcdefghij");
  // DerivedData now links to a folder outside the home, and its App child is accepted.
  testing::make_symlink(dir / "other-disk/DerivedData", home + "/Library/Developer/Xcode/DerivedData");
  EXPECT_EQ(refusal(item(ScanCategory::XcodeDerivedData, home + "/Library/Developer/Xcode/DerivedData/App-abcdefghij")),
            "accepted");
}

TEST_F(ValidateTest, MissingDerivedDataFolderIsReported) {
  // The item's folder exists but the home's DerivedData does not.
  testing::make_dirs(dir / "other/DerivedData/App-x");
  // The check needs the home's DerivedData to exist, whatever folder the item is in.
  EXPECT_EQ(refusal(item(ScanCategory::XcodeDerivedData, dir / "other/DerivedData/App-x")),
            "DerivedData directory not found.");
}

}  // namespace
}  // namespace quillbay::reclaim
