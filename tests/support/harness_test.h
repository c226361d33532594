// A test fixture on a core that starts before each test and that a test may
// start again with other seams; `populate` fills each new core's folders.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "support/app_harness.h"
#include "support/fixture_tree.h"

namespace quillbay::testing {

class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start(app::Seams seams = {}) {
    h = std::make_unique<AppHarness>(std::move(seams));
    root = h->dir / "root";
    populate();
  }

  virtual void populate() = 0;

  // Makes a JavaScript project of `bytes` for each name in `root`, adds
  // `root` as the scan root and scans.
  void scan_projects(std::initializer_list<const char*> names, std::size_t bytes) {
    for (const char* name : names) make_js_project(root + "/" + name, bytes);
    h->ok("add_scan_root", {{"path", root}});
    h->scan();
  }

  std::unique_ptr<AppHarness> h;
  std::string root;
};

}  // namespace quillbay::testing
