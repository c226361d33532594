#include "cli/item_table.h"

#include <gtest/gtest.h>

namespace quillbay::cli {
namespace {

domain::Json row(const std::string& path) {
  return {
      {"id", "0123456789abcdef"}, {"name", "app"}, {"path", path}, {"sizeBytes", 3000}, {"safety", "safeToRegenerate"},
      {"kind", "python-bytecode"}};
}

// An item of several folders shows its project and what it moves, so the
// project folder is never read as the folder that goes to the Trash.
TEST(ItemTable, AnItemOfSeveralFoldersSaysHowManyItMoves) {
  const struct {
    domain::Json parts;
    std::string shown;
  } cases[] = {
      {nullptr, "~/dev/app "},
      {domain::Json::array({{{"path", "/home/u/dev/app/pkg/__pycache__"}, {"sizeBytes", 1000}}}),
       "~/dev/app (1 __pycache__ folder)"},
      {domain::Json::array({{{"path", "/home/u/dev/app/pkg/__pycache__"}, {"sizeBytes", 1000}},
                            {{"path", "/home/u/dev/app/__pycache__"}, {"sizeBytes", 2000}}}),
       "~/dev/app (2 __pycache__ folders)"},
  };
  for (const auto& c : cases) {
    domain::Json item = row("/home/u/dev/app");
    if (!c.parts.is_null()) item["parts"] = c.parts;
    const std::string table = item_table({item}, "/home/u", 0, TableStyle{});
    EXPECT_NE(table.find(c.shown), std::string::npos) << table;
  }
}

}  // namespace
}  // namespace quillbay::cli
