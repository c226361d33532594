// The recipe for a new kind, followed in a test build: this program's kind
// table has one row more (extra_kind_row.h, the row of "quill"), and the
// fixture below is the one the recipe asks for. Nothing else was written
// for the kind, yet the scan finds it and no decoy, the re-check before a
// move reads its row, its group turns it off, and the command line's help,
// manual page and both completions name it. The page's part is the
// kind_recipe_page test, run on this build's get_kinds answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/child_process.h"
#include "cli/help.h"
#include "cli/shell_docs.h"
#include "support/app_harness.h"
#include "support/fixture_tree.h"

namespace quillbay {
namespace {

using domain::Json;
using testing::AppHarness;
using testing::make_dirs;
using testing::write_file;

// A Quill project, and beside it what looks like one but is not: an output
// folder without the project file, and one Quill never stamped.
void build_quill_projects(const std::string& root) {
  write_file(root + "/tool/quillfile.toml", "name = \"tool\"\n");
  write_file(root + "/tool/quill-out/.quill-stamp", "");
  write_file(root + "/tool/quill-out/main.o", std::string(4096, 'x'));
  write_file(root + "/loose/quill-out/.quill-stamp", "");
  write_file(root + "/unstamped/quillfile.toml", "");
  write_file(root + "/unstamped/quill-out/notes.txt", "mine");
}

Json items_of_kind(const Json& results, const std::string& kind) {
  Json found = Json::array();
  for (const Json& item : results["items"]) {
    if (item.value("kind", "") == kind) found.push_back(item);
  }
  return found;
}

TEST(KindRecipe, TheCoreListsTheNewRowWithItsGroupAndCard) {
  AppHarness h;
  const Json answer = h.ok("get_kinds");
  Json row;
  for (const Json& kind : answer["kinds"]) {
    if (kind["kind"] == "quill") row = kind;
  }
  ASSERT_TRUE(row.is_object()) << answer.dump();
  EXPECT_EQ(row["category"], "buildOutput");
  EXPECT_EQ(row["group"], "cpp");
  EXPECT_EQ(row["title"], "Quill builds");
  EXPECT_EQ(row["subtitle"], "quill-out folders — rebuilt by quill build");
  EXPECT_EQ(row["safety"], "safeToRegenerate");
}

TEST(KindRecipe, TheScanFindsItAndNoDecoyAndTheReCheckReadsItsRow) {
  AppHarness h;
  const std::string root = h.dir / "root";
  build_quill_projects(root);
  write_file(root + "/second/quillfile.toml", "");
  write_file(root + "/second/quill-out/.quill-stamp", "");
  h.ok("add_scan_root", {{"path", root}});

  const Json results = h.scan();
  const Json found = items_of_kind(results, "quill");
  ASSERT_EQ(found.size(), 2u) << results.dump();
  EXPECT_EQ(results["items"].size(), 2u) << "no decoy is offered: " << results.dump();
  const Json tool = found[0]["path"] == root + "/tool/quill-out" ? found[0] : found[1];
  const Json second = found[0]["path"] == root + "/tool/quill-out" ? found[1] : found[0];
  EXPECT_EQ(tool["path"], root + "/tool/quill-out");
  EXPECT_EQ(tool["projectPath"], root + "/tool");
  EXPECT_EQ(tool["category"], "buildOutput");
  EXPECT_EQ(tool["safety"], "safeToRegenerate");
  EXPECT_EQ(tool["eligible"], true);
  EXPECT_GE(tool["sizeBytes"].get<std::uint64_t>(), 4096u);

  // The stamp is gone by the time of the move: the row's evidence refuses it.
  std::filesystem::remove(root + "/second/quill-out/.quill-stamp");
  const Json outcome = h.ok("reclaim_items", {{"itemIds", {tool["id"], second["id"]}}});
  ASSERT_EQ(outcome["records"].size(), 2u) << outcome.dump();
  EXPECT_EQ(outcome["records"][0]["success"], true) << outcome.dump();
  EXPECT_EQ(outcome["records"][1]["success"], false);
  EXPECT_EQ(outcome["records"][1]["error"],
            "The folder no longer holds what its build tool writes there; not removing.");
  EXPECT_EQ(h.trash.moved, std::vector<std::string>{root + "/tool/quill-out"});
  EXPECT_TRUE(std::filesystem::exists(root + "/second/quill-out"));
}

TEST(KindRecipe, TurningOffItsGroupLeavesItOut) {
  AppHarness h;
  const std::string root = h.dir / "root";
  build_quill_projects(root);
  h.ok("add_scan_root", {{"path", root}});
  h.ok("set_preferences", {{"preferences", {{"disabledKindGroups", {"cpp"}}}}});
  EXPECT_EQ(items_of_kind(h.scan(), "quill"), Json::array());
}

// What bash offers for the words of `line`, with the completion built from
// the option table sourced, as bash-completion would.
std::string bash_completes(const std::string& completion, const std::string& line) {
  const std::string script = "source " + completion +
                             "\n"
                             "read -r -a COMP_WORDS <<<\"" +
                             line +
                             "\"\n"
                             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _quillbay_cli\n"
                             "echo \"${COMPREPLY[*]}\"\n";
  const testing::Finished run = testing::run_to_end({"/bin/bash", "-c", script}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

TEST(KindRecipe, HelpManualPageAndBothCompletionsNameIt) {
  const std::optional<std::string> help = cli::help_text("scan");
  ASSERT_TRUE(help);
  EXPECT_NE(help->find(" quill,"), std::string::npos) << *help;

  const auto filled = [](std::string_view file) {
    const std::string text =
        testing::read_file(std::string(QUILLBAY_PACKAGING_DIR) + "/" +
                           (file == "quillbay-cli.1" ? "man/" : "completions/") + std::string(file) + ".in");
    const auto result = cli::fill_template(file, text, {{"PROJECT_VERSION", "0"}});
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return result.value_or("");
  };
  testing::TempDir dir;
  const std::string bash = dir / "quillbay-cli.bash";
  write_file(bash, filled("quillbay-cli.bash"));
  EXPECT_EQ(bash_completes(bash, "quillbay-cli scan --kind qui"), "quill\n");
  EXPECT_EQ(bash_completes(bash, "quillbay-cli clean --kind cargo,qui"), "cargo,quill\n");

  const std::string zsh = filled("_quillbay-cli");
  EXPECT_NE(zsh.find(" quill "), std::string::npos) << zsh;
  const std::string manual = filled("quillbay-cli.1");
  EXPECT_NE(manual.find(", quill"), std::string::npos) << manual;
}

}  // namespace
}  // namespace quillbay
