// A fixture for re-checking items before a move: a home folder and one scan
// root, both made, and items as the scan records them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/item_id.h"
#include "domain/records.h"
#include "domain/tool_environment.h"
#include "posix/file_system.h"
#include "reclaim/validate.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace quillbay::testing {

class ValidateFixture : public ::testing::Test {
 protected:
  ValidateFixture() {
    make_dirs(home);
    make_dirs(root);
  }

  // An eligible item of `category` at `path`, with the folder's identity now.
  static domain::ScanItem scanned_item(domain::ScanCategory category, const std::string& path) {
    domain::ScanItem item;
    item.category = category;
    item.path = path;
    item.id = domain::item_id(category, path);
    item.eligible = item.cleanup_supported = true;
    if (const auto identity = posix::dir_identity(path)) domain::record_identity(item, *identity);
    return item;
  }

  // "accepted", or the message the item is refused with.
  std::string refusal(const domain::ScanItem& item) const {
    auto result = reclaim::validate_target(item, home, roots, tools);
    return result ? "accepted" : result.error();
  }

  TempDir dir;
  const std::string home = dir / "home";
  const std::string root = dir / "root";
  std::vector<std::string> roots{root};
  domain::ToolEnvironment tools;
};

}  // namespace quillbay::testing
