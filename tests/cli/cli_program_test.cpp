// Runs the built quillbay-cli against fixture homes, as a user would, and
// checks its outputs against golden files (QUILLBAY_UPDATE_GOLDEN=1 rewrites
// them), what it moves to the real freedesktop Trash, its exit statuses and
// the history it shares with a headless host on the same data file.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/child_process.h"
#include "domain/item_id.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace quillbay::testing {
namespace {

using Json = nlohmann::ordered_json;

// Modification times in seconds: alpha, gamma and delta get kLongAgo and beta gets kLessLong, so
// an --older-than age between the two (kBetweenAges) splits the four items three to one.
constexpr long long kLongAgo = 981'173'106;     // 2001-02-03 04:05:06 UTC
constexpr long long kLessLong = 1'590'969'600;  // 2020-06-01 00:00:00 UTC
// Between the two ages, for many years to come.
constexpr const char* kBetweenAges = "5000d";

// A golden file not yet written reads as empty, so a new golden test fails showing its whole
// output until QUILLBAY_UPDATE_GOLDEN writes it.
std::string read_golden(const std::string& name) {
  const std::string path = std::string(QUILLBAY_CLI_GOLDEN_DIR) + "/" + name;
  return exists(path) ? read_file(path) : std::string();
}

void expect_golden(const std::string& name, const std::string& actual) {
  // Any value, even an empty one, turns comparing into rewriting, and nothing is checked in that
  // run.
  if (std::getenv("QUILLBAY_UPDATE_GOLDEN") != nullptr) {
    write_file(std::string(QUILLBAY_CLI_GOLDEN_DIR) + "/" + name, actual);
    return;
  }
  EXPECT_EQ(actual, read_golden(name)) << "golden file " << name << " differs";
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again: replacing "a" by "aa" in "a" yields "aa" and stops.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A set, so the order and repeats in the JSON do not matter to the comparisons.
std::set<std::string> paths_of(const Json& items) {
  std::set<std::string> paths;
  for (const Json& item : items) paths.insert(item["path"].get<std::string>());
  return paths;
}

std::vector<std::string> trash_entries(const std::string& trash) {
  std::vector<std::string> names;
  // No files folder means nothing was moved yet; directory order is unspecified, so callers sort
  // before comparing lists.
  if (!exists(trash + "/files")) return names;
  for (const auto& entry : std::filesystem::directory_iterator(trash + "/files")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Each test gets a fresh temporary home holding four items: alpha and beta under home/projects,
// and gamma and delta made elsewhere in the home, so only alpha and beta lie under the projects
// root.
class CliProgram : public ::testing::Test {
 protected:
  CliProgram() {
    make_dirs(tmp);
    alpha = make_js_project(home + "/projects/alpha", 40960, "package-lock.json", R"({"name":"alpha"})");
    beta = make_js_project(home + "/projects/beta", 8192, {}, R"({"name":"beta"})");
    gamma = make_derived_data(home, "Gamma-abc", 20480);
    delta = make_archive(home, "2001-02-03/Delta.xcarchive", 12288);
    // Times are set after every file exists, since creating an entry in a folder updates that
    // folder's modification time; for alpha the two files and the project folder itself, the ""
    // entry, get kLongAgo.
    for (const char* entry : {"/package.json", "/package-lock.json", ""}) {
      set_mtime(home + "/projects/alpha" + entry, kLongAgo, 0);
    }
    set_mtime(home + "/projects/beta/package.json", kLessLong, 0);
    set_mtime(home + "/projects/beta", kLessLong, 0);
    set_mtime(gamma, kLongAgo, 0);
    set_mtime(delta, kLongAgo, 0);
  }

  std::vector<std::string> environment() const {
    // The child sees exactly this list and nothing inherited from the test process, so HOME and
    // XDG_DATA_HOME keep every read and write inside the temporary folder, and NO_COLOR, TZ and
    // LC_ALL keep the output the same from machine to machine.
    return {
        "HOME=" + home,   "XDG_DATA_HOME=" + data_home, "TMPDIR=" + tmp, "PATH=/usr/bin:/bin", "NO_COLOR=1", "TZ=UTC",
        "LC_ALL=C.UTF-8", "GSETTINGS_BACKEND=memory"};
  }

  Finished cli(std::vector<std::string> words, const std::string& input = {}) const {
    // run_to_end wants the program's path as argv[0], so the binary goes in front of the words.
    words.insert(words.begin(), QUILLBAY_CLI_BINARY);
    return run_to_end(words, environment(), input);
  }

  // The environment with the fake docker client of `fixture` first on the
  // path; it remembers removals in `docker_state`.
  std::vector<std::string> docker_environment(const std::string& fixture) const {
    auto env = environment();
    for (auto& entry : env) {
      // PATH is replaced rather than extended, so only the fixture's programs can be found.
      if (entry.starts_with("PATH=")) entry = "PATH=" + std::string(QUILLBAY_DOCKER_FIXTURES) + "/" + fixture;
    }
    env.push_back("QUILLBAY_FAKE_DOCKER_STATE=" + docker_state);
    return env;
  }

  Finished cli_with_docker(const std::string& fixture, std::vector<std::string> words) const {
    words.insert(words.begin(), QUILLBAY_CLI_BINARY);
    return run_to_end(words, docker_environment(fixture));
  }

  void add_projects_root() const {
    const auto added = cli({"roots", "add", home + "/projects"});
    ASSERT_EQ(added.status, 0) << added.err;
  }

  Json scan_json(std::vector<std::string> options = {}) const {
    // The caller's options follow "scan --json"; a failed scan is reported, but its output is
    // still parsed.
    options.insert(options.begin(), {"scan", "--json"});
    const auto scanned = cli(options);
    EXPECT_EQ(scanned.status, 0) << scanned.err;
    return Json::parse(scanned.out);
  }

  // The history as a headless host on the same data file answers it.
  Json host_history() const {
    // The same environment means the same data file; the host answers request id 1 with one line,
    // and a missing "ok" member gives a null Json.
    LineChild host({QUILLBAY_HEADLESS_BINARY}, environment());
    host.write_line(R"({"id":1,"cmd":"get_reclaim_history"})");
    const Json answer = Json::parse(host.read_line());
    EXPECT_EQ(host.finish(), 0);
    return answer.value("ok", Json());
  }

  // The text with the fixture's paths and ids, which differ from run to
  // run, written as names that do not.
  std::string fixed(std::string text) const {
    using domain::ScanCategory;
    // Item ids depend on the category and the absolute path, so they change with the temporary
    // folder; they are swapped for fixed names before the folder itself becomes $ROOT, as
    // <temp>/home/projects/beta becomes $ROOT/home/projects/beta.
    const std::vector<std::pair<std::string, std::string>> ids = {
        {domain::item_id(ScanCategory::NodeModules, alpha), "id-of-alpha"},
        {domain::item_id(ScanCategory::NodeModules, beta), "id-of-beta"},
        {domain::item_id(ScanCategory::XcodeDerivedData, gamma), "id-of-gamma"},
        {domain::item_id(ScanCategory::XcodeArchives, delta), "id-of-delta"},
    };
    for (const auto& [id, name] : ids) text = replace_all(text, id, name);
    return replace_all(text, dir.path(), "$ROOT");
  }

  std::string data_file() const { return data_home + "/io.quillbay.Quillbay/quillbay.json"; }

  // dir is declared first because members are built in declaration order and the paths below are
  // computed from it.
  TempDir dir;
  const std::string home = dir / "home";
  const std::string data_home = dir / "data";
  const std::string tmp = dir / "tmp";
  const std::string docker_state = dir / "docker-state";
  // The Trash used is $XDG_DATA_HOME/Trash, inside the temporary folder.
  const std::string trash = data_home + "/Trash";
  // Paths returned by the make_* helpers in the constructor, the ones a scan reports for the four
  // items, such as alpha's node_modules folder.
  std::string alpha, beta, gamma, delta;
};

TEST_F(CliProgram, ScanPrintsTheGoldenTableAndJson) {
  add_projects_root();
  // With --absolute the paths print in full, which fixed() then turns into $ROOT paths; later
  // tests show that without it, paths under the home start with ~.
  const auto table = cli({"scan", "--absolute"});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "") << "no progress line when standard error is not a terminal";
  expect_golden("scan-table.txt", fixed(table.out));
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos) << "no colours off a terminal";

  const auto by_name = cli({"scan", "--sort", "name", "--absolute"});
  expect_golden("scan-by-name.txt", fixed(by_name.out));

  // The answer of get_scan_results, with what differs between runs fixed.
  Json json = Json::parse(cli({"scan", "--json"}).out);
  // Device and inode numbers change from run to run; they are zeroed but kept, so the golden file
  // still shows both keys.
  for (Json& item : json["items"]) {
    ASSERT_TRUE(item.contains("pathDev") && item.contains("pathIno"));
    item["pathDev"] = 0;
    item["pathIno"] = 0;
    // Present or not as the file system reports them.
    item.erase("pathBirthTimeNs");
    item.erase("pathGeneration");
  }
  // The scan's start and end times are zeroed for the same reason.
  json["summary"]["startedAtMs"] = 0;
  json["summary"]["finishedAtMs"] = 0;
  // dump(2) ends without a newline, so one is added to match the file.
  expect_golden("scan.json", fixed(json.dump(2)) + "\n");
}

TEST_F(CliProgram, ScanOfGivenFoldersLeavesTheScanRootsAlone) {
  add_projects_root();
  // The data file's bytes before the scan, compared afterwards to show that scanning named folders
  // saved nothing.
  const std::string saved = read_file(data_file());
  make_js_project(home + "/elsewhere/epsilon", 4096);
  const Json json = scan_json({home + "/elsewhere"});
  // gamma and delta lie outside home/projects and still appear, so they are found in the home
  // whatever folders are named, while the projects root's alpha and beta do not appear.
  EXPECT_EQ(paths_of(json["items"]), (std::set<std::string>{home + "/elsewhere/epsilon/node_modules", gamma, delta}));
  EXPECT_EQ(read_file(data_file()), saved) << "neither roots nor the time of the last scan changed";
  EXPECT_EQ(cli({"roots", "list"}).out, home + "/projects\n");

  const auto missing = cli({"scan", home + "/nowhere"});
  // A folder that does not exist is a usage error, with status 2.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("That folder could not be found."), std::string::npos) << missing.err;
}

TEST_F(CliProgram, OlderThanAndKindSelect) {
  add_projects_root();
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> expected;
  };
  // The rows are: no filter; age only, which leaves out beta; kinds in hyphenated and in camelCase
  // spelling; a repeated --kind that adds kinds together; kind and age combined, leaving only
  // alpha; and a kind with no items, giving an empty set.
  const std::vector<Case> cases = {
      {{}, {alpha, beta, gamma, delta}},
      {{"--older-than", kBetweenAges}, {alpha, gamma, delta}},
      {{"--kind", "node"}, {alpha, beta}},
      {{"--kind", "xcode-derived,xcode-archive"}, {gamma, delta}},
      {{"--kind", "xcodeDerivedData", "--kind", "node"}, {alpha, beta, gamma}},
      {{"--kind", "node", "--older-than", kBetweenAges}, {alpha}},
      {{"--kind", "gradle"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths_of(scan_json(c.options)["items"]), c.expected) << ::testing::PrintToString(c.options);
  }
}

TEST_F(CliProgram, WhatTheUserAskedNeverToSuggestIsLeftOutUnlessNamed) {
  add_projects_root();
  Json data = Json::parse(read_file(data_file()));
  // The preference is written straight into the data file, naming alpha's project folder rather
  // than its node_modules, and gamma itself.
  data["preferences"]["neverSuggest"] = {home + "/projects/alpha", gamma};
  write_file(data_file(), data.dump());

  const auto listed = cli({"scan"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.find("alpha"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("Gamma-abc"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("beta"), std::string::npos) << listed.out;
  EXPECT_NE(listed.err.find("Left out 2 items you asked never to suggest"), std::string::npos) << listed.err;
  // --json lists all four, so only the table leaves them out.
  EXPECT_EQ(paths_of(scan_json()["items"]), (std::set<std::string>{alpha, beta, gamma, delta}));

  // --safe moves beta only: alpha and gamma stay left out, and delta, an archive, is never moved.
  const auto cleaned = cli({"clean", "--safe", "--yes"});
  EXPECT_EQ(cleaned.status, 0) << cleaned.err;
  EXPECT_NE(cleaned.err.find("Left out 2 items"), std::string::npos) << cleaned.err;
  EXPECT_TRUE(exists(alpha));
  EXPECT_TRUE(exists(gamma));
  EXPECT_FALSE(exists(beta));
  EXPECT_TRUE(exists(delta));  // an archive is never moved

  // Naming an item overrides the preference, while gamma, not named, stays.
  const auto named = cli({"clean", alpha, "--yes"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_FALSE(exists(alpha));
  EXPECT_TRUE(exists(gamma));
}

TEST_F(CliProgram, DryRunMovesNothing) {
  add_projects_root();
  const std::string saved = read_file(data_file());
  const auto dry = cli({"clean", "--safe", "--dry-run", "--absolute"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  expect_golden("clean-dry-run.txt", fixed(dry.out));
  for (const auto& path : {alpha, beta, gamma, delta}) EXPECT_TRUE(exists(path)) << path;
  EXPECT_TRUE(trash_entries(trash).empty());
  EXPECT_EQ(host_history(), Json::array());
  const Json after = Json::parse(read_file(data_file()));
  EXPECT_EQ(after["reclaimHistory"], Json::array());
  EXPECT_EQ(after["scanRoots"], Json::parse(saved)["scanRoots"]);
}

TEST_F(CliProgram, YesMovesExactlyTheSelectionToTheTrashAndTheHistory) {
  add_projects_root();
  // Node and derived data older than kBetweenAges select alpha and gamma; beta is too young, and
  // delta is of neither kind.
  const auto moved = cli({"clean", "--kind", "node,xcode-derived", "--older-than", kBetweenAges, "--yes"});
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_NE(moved.out.find("Moved   ~/projects/alpha/node_modules (41.0 KB)"), std::string::npos) << moved.out;
  EXPECT_NE(moved.out.find("Moved   ~/Library/Developer/Xcode/DerivedData/Gamma-abc (20.5 KB)"), std::string::npos);
  EXPECT_NE(moved.out.find("Moved 2 of 2 items to the Trash, 61.4 KB reclaimed."), std::string::npos);

  EXPECT_FALSE(exists(alpha));
  EXPECT_FALSE(exists(gamma));
  EXPECT_TRUE(exists(beta));
  EXPECT_TRUE(exists(delta));
  auto entries = trash_entries(trash);
  std::sort(entries.begin(), entries.end());
  // Trash file names are the folders' own last names, sorted, so "Gamma-abc" comes before
  // "node_modules" in byte order.
  EXPECT_EQ(entries, (std::vector<std::string>{"Gamma-abc", "node_modules"}));
  EXPECT_NE(read_file(trash + "/info/node_modules.trashinfo").find("Path=" + alpha), std::string::npos);

  // The window's view of the history: newest first, both moves.
  const Json history = host_history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(paths_of(history), (std::set<std::string>{alpha, gamma}));
  for (const Json& record : history) EXPECT_TRUE(record["success"].get<bool>());
  // The CLI's JSON history equals the host's, record for record and in the same order.
  EXPECT_EQ(Json::parse(cli({"history", "--json"}).out), history);
}

TEST_F(CliProgram, ExitStatuses) {
  add_projects_root();
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string says;  // on either output
  };
  // The cases run in order against one fixture, so earlier cleans change what later ones see.
  // Statuses follow one rule: 2 for a usage error or an input the program cannot act on, 1 when an
  // item cannot be moved, and 0 otherwise, even when nothing matches.
  const std::vector<Case> cases = {
      {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
      {{"scan", "--sort", "colour"}, 2, "Try \"quillbay-cli scan --help\"."},
      {{"clean"}, 2, "say what to move"},
      {{"clean", "--safe"}, 2, "confirm with --yes when not on a terminal"},
      {{"clean", home + "/projects/nowhere", "--yes"}, 2, "is not an item of the scan"},
      {{"clean", delta, "--yes"}, 1, "Delta.xcarchive cannot be moved"},
      {{"clean", "--kind", "gradle", "--yes"}, 0, "Nothing to move."},
      {{"clean", home + "/projects/beta", "--dry-run"}, 0, "Would move 1 item (8.2 KB) to the Trash:"},
      {{"clean", "--safe", "--older-than", kBetweenAges, "--yes"}, 0, "Moved 2 of 2 items"},
      {{"help", "clean"}, 0, "Usage: quillbay-cli clean"},
      {{"history", "--help"}, 0, "Usage: quillbay-cli history"},
      {{"help", "nothing"}, 2, "unknown command \"nothing\""},
      {{"scan", "--kind", "bogus"}, 2, "unknown kind \"bogus\"; --kind takes cargo,"},
      {{"clean", "--kind", "rust,pythn", "--dry-run"}, 2, "unknown kind \"pythn\""},
      {{"scan", "--limit", "0"}, 2, "--limit takes a whole number above 0"},
      {{"scan", "--json", "-0"}, 2, "--json cannot go with --paths or -0"},
      {{"clean", "--kind", "rust", "--dry-run"}, 0, "Nothing to move."},
      {{"--version"}, 0, "quillbay-cli " QUILLBAY_VERSION "\n"},
  };
  for (const Case& c : cases) {
    const auto finished = cli(c.words);
    EXPECT_EQ(finished.status, c.status) << ::testing::PrintToString(c.words) << finished.err;
    EXPECT_NE((finished.out + finished.err).find(c.says), std::string::npos)
        << ::testing::PrintToString(c.words) << finished.out << finished.err;
  }
  // Of all the cases, only the --safe clean with --older-than moved anything: alpha and gamma,
  // while beta is too young and delta never moves.
  EXPECT_TRUE(exists(beta)) << "only the last clean moved anything, and not beta";
  EXPECT_TRUE(exists(delta));
  EXPECT_FALSE(exists(alpha));
}

TEST_F(CliProgram, AFailedMoveExitsWithOneAndIsRecorded) {
  add_projects_root();
  // A plain file where the Trash folder belongs makes the move fail and leaves alpha in place.
  write_file(trash, "a file where the Trash folder should be");
  const auto failed = cli({"clean", alpha, "--yes"});
  EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
  EXPECT_NE(failed.out.find("Failed  ~/projects/alpha/node_modules: "), std::string::npos) << failed.out;
  EXPECT_TRUE(exists(alpha));
  const Json history = host_history();
  ASSERT_EQ(history.size(), 1u);
  // A failed move is still recorded, with success false.
  EXPECT_FALSE(history[0]["success"].get<bool>());
}

TEST_F(CliProgram, ConfirmationOnlyWithYes) {
  add_projects_root();
  // Standard input is not a terminal here, so the program must not ask and
  // must not take input as an answer.
  const auto refused = cli({"clean", alpha}, "y\n");
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(exists(alpha));
}

TEST_F(CliProgram, RootsAreTheWindowsRoots) {
  add_projects_root();
  EXPECT_EQ(Json::parse(cli({"roots", "--json"}).out), Json::array({home + "/projects"}));
  // Four paths, two of them invalid including the empty string: each invalid one is reported and
  // the valid ones are not added either, so adding is all or nothing.
  const auto refused = cli({"roots", "add", home + "/projects/alpha", home + "/nowhere", "", home + "/projects/beta"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(home + "/nowhere: That folder could not be found."), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("\"\": That folder could not be found."), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("No scan root was added."), std::string::npos) << refused.err;
  EXPECT_EQ(Json::parse(cli({"roots", "--json"}).out), Json::array({home + "/projects"})) << "nothing added";

  const auto not_a_root = cli({"roots", "remove", home + "/projects/alpha"});
  EXPECT_EQ(not_a_root.status, 1);
  EXPECT_NE(not_a_root.err.find("projects/alpha: This folder is not a scan root."), std::string::npos)
      << not_a_root.err;

  ASSERT_EQ(cli({"roots", "add", home + "/projects/alpha"}).status, 0);
  // The trailing slash still matches the root home/projects.
  const auto removed = cli({"roots", "remove", home + "/projects/"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  // The host is never finished here; its destructor kills it.
  LineChild host({QUILLBAY_HEADLESS_BINARY}, environment());
  host.write_line(R"({"id":1,"cmd":"get_settings"})");
  EXPECT_EQ(Json::parse(host.read_line())["ok"]["scanRoots"], Json::array({home + "/projects/alpha"}));
}

TEST_F(CliProgram, DockerReportsWhatDockerSays) {
  // With the daemon-running fixture first on the path, the JSON lists eight items, largest first.
  const auto running = cli_with_docker("daemon-running", {"docker", "--absolute"});
  EXPECT_EQ(running.status, 0) << running.err;
  expect_golden("docker.txt", running.out);
  const Json json = Json::parse(cli_with_docker("daemon-running", {"docker", "--json"}).out);
  EXPECT_EQ(json["running"], true);
  ASSERT_EQ(json["items"].size(), 8u);
  EXPECT_EQ(json["items"][0]["name"], "qb/tools:2.1");  // largest first
  EXPECT_EQ(json["items"][0]["kind"], "docker-image");

  // With the daemon-down fixture the command fails with status 1 and a single line of advice on
  // standard error.
  const auto down = cli_with_docker("daemon-down", {"docker"});
  EXPECT_EQ(down.status, 1);
  EXPECT_EQ(down.err,
            "quillbay-cli docker: Docker is installed but not running — start the Docker service to see its "
            "storage.\n");
}

TEST_F(CliProgram, CleanDeletesDockerItemsForGoodAfterSayingSo) {
  // Made before the cleans so the fixture has a place to keep its removals.
  make_dirs(docker_state);
  const auto dry = cli_with_docker("daemon-running", {"clean", "--kind", "docker-image", "--dry-run", "--absolute"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  expect_golden("clean-docker-dry-run.txt", dry.out);

  const auto unconfirmed = cli_with_docker("daemon-running", {"clean", "--kind", "docker-image"});
  EXPECT_EQ(unconfirmed.status, 2);
  EXPECT_NE(unconfirmed.err.find("nothing was deleted: confirm with --yes"), std::string::npos) << unconfirmed.err;

  // Docker items cannot be mixed with other kinds in one clean, so this gives status 2.
  const auto mixed = cli_with_docker("daemon-running", {"clean", "--kind", "docker-image,node"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("Docker items are cleaned on their own"), std::string::npos) << mixed.err;

  // A container Docker still runs, named by its id, is refused with Docker's reason.
  std::string web;
  const Json listed = Json::parse(cli_with_docker("daemon-running", {"docker", "--json"}).out);
  // The container named web is looked up by name to get its id, which the clean then names.
  for (const Json& item : listed["items"]) {
    if (item["name"] == "web") web = item["id"].get<std::string>();
  }
  const auto running = cli_with_docker("daemon-running", {"clean", "--kind", "docker-container", "-y", web});
  EXPECT_EQ(running.status, 1) << running.out;
  EXPECT_EQ(running.out, "Nothing to delete.\n");
  EXPECT_NE(running.err.find("docker:container/aaaa cannot be deleted: Running. Stop it before removing it."),
            std::string::npos)
      << running.err;

  // One image goes; Docker refuses the other, and says why.
  const auto cleaned = cli_with_docker("daemon-running", {"clean", "--kind", "docker-image", "--yes", "--absolute"});
  // One image is deleted and one is refused, so the status is 1 and the history holds two records.
  EXPECT_EQ(cleaned.status, 1) << cleaned.err;
  expect_golden("clean-docker.txt", cleaned.out);
  const Json history = host_history();
  ASSERT_EQ(history.size(), 2u);
  for (const Json& record : history) {
    EXPECT_EQ(record["category"], "docker");
    // Docker items never go to the Trash, so no record has a trash path.
    EXPECT_FALSE(record.contains("trashPath"));
  }

  const std::vector<std::string> ask = {QUILLBAY_CLI_BINARY, "clean", "--kind", "docker-volume"};
  // On a terminal the program asks, and "n" declines with status 1.
  const auto declined = run_on_terminal(ask, docker_environment("daemon-running"), "[y/N] ", "n\n");
  EXPECT_EQ(declined.status, 1) << declined.out;
  EXPECT_NE(declined.out.find("Delete 1 item (4.1 MB) for good? Docker items do not go to the Trash. [y/N] "),
            std::string::npos)
      << declined.out;
  EXPECT_NE(declined.out.find("Nothing was deleted."), std::string::npos) << declined.out;
}

TEST_F(CliProgram, OnATerminalItAsksAndColours) {
  add_projects_root();
  const std::vector<std::string> clean = {QUILLBAY_CLI_BINARY, "clean", alpha};
  // run_on_terminal waits for "[y/N] " and types "n" and Enter; declining exits with 1 and leaves
  // alpha.
  const auto declined = run_on_terminal(clean, environment(), "[y/N] ", "n\n");
  EXPECT_EQ(declined.status, 1) << declined.out;
  EXPECT_NE(declined.out.find("Move 1 item (41.0 KB) to the Trash? [y/N] "), std::string::npos) << declined.out;
  EXPECT_NE(declined.out.find("Nothing was moved."), std::string::npos);
  EXPECT_TRUE(exists(alpha));

  const auto accepted = run_on_terminal(clean, environment(), "[y/N] ", "y\n");
  EXPECT_EQ(accepted.status, 0) << accepted.out;
  EXPECT_FALSE(exists(alpha));

  const std::vector<std::string> scan = {QUILLBAY_CLI_BINARY, "scan"};
  const auto plain = run_on_terminal(scan, environment());
  EXPECT_EQ(plain.status, 0);
  // On a terminal, standard error gets the progress line, redrawn from the start of the line with
  // ESC [ K each time.
  EXPECT_NE(plain.out.find("\r\x1b[KScanning JavaScript projects · "), std::string::npos) << "progress line";
  EXPECT_EQ(plain.out.find("\x1b[1m"), std::string::npos) << "no colours with NO_COLOR";
  EXPECT_EQ(plain.out.find("\x1b[32m"), std::string::npos);

  auto env = environment();
  // Without NO_COLOR the header is bold and the safe label is green.
  std::erase(env, std::string("NO_COLOR=1"));
  const auto coloured = run_on_terminal(scan, env);
  EXPECT_EQ(coloured.status, 0);
  EXPECT_NE(coloured.out.find("\x1b[1mKIND\x1b[0m"), std::string::npos) << coloured.out;
  EXPECT_NE(coloured.out.find("\x1b[32msafe\x1b[0m"), std::string::npos);
  // The environment now holds only an empty NO_COLOR, which must count as not set.
  env.push_back("NO_COLOR=");
  EXPECT_NE(run_on_terminal(scan, env).out.find("\x1b[32msafe"), std::string::npos) << "an empty NO_COLOR is unset";
}

TEST_F(CliProgram, ACleanOfMoreItemsThanOneRequestTakesIsOneReclaimForUndo) {
  std::vector<std::string> many;
  // 205 projects are moved in one clean; every record carries the same timestamp, which lets undo
  // --last put all of them back as one reclaim.
  for (int i = 0; i < 205; ++i) many.push_back(make_js_project(home + "/many/p" + std::to_string(i), 512));
  ASSERT_EQ(cli({"roots", "add", home + "/many"}).status, 0);
  const auto cleaned = cli({"clean", "--safe", "--yes"});
  ASSERT_EQ(cleaned.status, 0) << cleaned.err;
  const Json history = host_history();
  // At least 205, since other items in the home are moved by --safe as well.
  ASSERT_GE(history.size(), many.size());  // and the Xcode folders that can go
  std::set<std::uint64_t> times;
  for (const Json& record : history) times.insert(record["timestampMs"].get<std::uint64_t>());
  EXPECT_EQ(times.size(), 1u) << "one clean, one time";

  const auto undone = cli({"undo", "--last"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  for (const std::string& folder : many) EXPECT_TRUE(exists(folder)) << folder;
  EXPECT_TRUE(trash_entries(trash).empty());
}

TEST_F(CliProgram, ACleanWhoseHistoryCannotBeSavedFailsAndSaysWhereTheFoldersWent) {
  add_projects_root();
  // The lock path taken by a folder: the data file can no longer be saved.
  const std::string lock = data_home + "/io.quillbay.Quillbay/quillbay.json.lock";
  std::filesystem::remove(lock);
  make_dirs(lock);
  const auto cleaned = cli({"clean", alpha, "--yes"});
  EXPECT_EQ(cleaned.status, 1) << cleaned.out << cleaned.err;
  // The folder is gone from its place even though the clean failed, and standard error names the
  // Trash file it became.
  EXPECT_FALSE(exists(alpha));
  EXPECT_NE(cleaned.err.find("quillbay-cli clean: the history could not be saved: could not write data file: "
                             "Is a directory\n"),
            std::string::npos)
      << cleaned.err;
  const auto entries = trash_entries(trash);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(cleaned.err.find("  ~/projects/alpha/node_modules\n    is now " + trash + "/files/" + entries[0] + "\n"),
            std::string::npos)
      << cleaned.err;
}

TEST_F(CliProgram, UndoPutsBackTheLastReclaimOrNamedItems) {
  add_projects_root();
  // Two reclaims, alpha with beta and then gamma alone, so undo --last puts back only gamma.
  ASSERT_EQ(cli({"clean", alpha, beta, "--yes"}).status, 0);
  ASSERT_EQ(cli({"clean", gamma, "--yes"}).status, 0);

  const auto last = cli({"undo", "--last"});
  EXPECT_EQ(last.status, 0) << last.out << last.err;
  EXPECT_EQ(last.out, "Put back  ~/Library/Developer/Xcode/DerivedData/Gamma-abc\n");
  EXPECT_TRUE(exists(gamma));
  EXPECT_FALSE(exists(alpha));

  // An item can be named by its path to undo it without the rest of its reclaim.
  const auto named = cli({"undo", home + "/projects/beta/node_modules"});
  EXPECT_EQ(named.status, 0) << named.out << named.err;
  EXPECT_TRUE(exists(beta));

  // A new folder at alpha's place blocks the last remaining reclaim: undo --last now reaches
  // alpha's, fails with 1 and overwrites nothing.
  write_file(alpha + "/new.txt", "installed again");
  const auto blocked = cli({"undo", "--last"});
  EXPECT_EQ(blocked.status, 1) << blocked.out << blocked.err;
  EXPECT_NE(blocked.out.find("Failed    ~/projects/alpha/node_modules: "), std::string::npos) << blocked.out;
  EXPECT_EQ(read_file(alpha + "/new.txt"), "installed again") << "nothing is put back over a folder";
  EXPECT_EQ(trash_entries(trash), std::vector<std::string>{"node_modules"});

  const auto again = cli({"undo", gamma});
  // An item already put back gives status 2 with the reason.
  EXPECT_EQ(again.status, 2) << "put back already";
  EXPECT_EQ(again.err, "quillbay-cli undo: \"" + gamma + "\" cannot be put back: It was put back already.\n");
  std::set<std::string> put_back;
  // restoredAtMs marks the records that were put back: beta and gamma, not alpha.
  for (const Json& record : host_history()) {
    if (record.contains("restoredAtMs")) put_back.insert(record["path"].get<std::string>());
  }
  EXPECT_EQ(put_back, (std::set<std::string>{beta, gamma}));
  EXPECT_NE(cli({"history"}).out.find("put back"), std::string::npos);
}

// What the core says of a record the Trash no longer holds: the history
// shows its reason, and undo gives that reason rather than trying.
TEST_F(CliProgram, HistoryAndUndoGiveTheCoresReasonWhenSomethingCannotBePutBack) {
  add_projects_root();
  ASSERT_EQ(cli({"clean", alpha, "--yes"}).status, 0);
  // Only the entries under files/ are removed; the program's records of them stay.
  for (const std::string& entry : trash_entries(trash)) std::filesystem::remove_all(trash + "/files/" + entry);

  const auto history = cli({"history"});
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_NE(history.out.find("It is no longer in the Trash."), std::string::npos) << history.out;

  const auto undone = cli({"undo", alpha});
  EXPECT_EQ(undone.status, 2) << undone.out;
  EXPECT_EQ(undone.err, "quillbay-cli undo: \"" + alpha + "\" cannot be put back: It is no longer in the Trash.\n");
  // undo --last finds nothing it can put back and says so with status 0.
  const auto last = cli({"undo", "--last"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out, "Nothing to put back.\n");
}

// The free space differs from run to run: its figures become names.
std::string without_free_space(std::string text) {
  // Replaces from "Freed " up to, but not including, " free now.": "Freed 41.0 KB — 12 GB free
  // now." becomes "Freed $FREED — $FREE free now."; without both markers the text is unchanged.
  const std::string from = "Freed ";
  const auto at = text.find(from);
  if (at == std::string::npos) return text;
  const auto end = text.find(" free now.", at);
  if (end == std::string::npos) return text;
  return text.replace(at, end - at, "Freed $FREED \u2014 $FREE");
}

TEST_F(CliProgram, EmptyDeletesForGoodOnlyWhatQuillbayMovedToTheTrash) {
  add_projects_root();
  ASSERT_EQ(cli({"clean", alpha, "--yes"}).status, 0);
  // gamma is moved and then put back, so its record must come through the empty untouched.
  ASSERT_EQ(cli({"clean", gamma, "--yes"}).status, 0);
  ASSERT_EQ(cli({"undo", gamma}).status, 0);
  // Something of the user's own in the same Trash.
  make_dirs(trash + "/files/mine");
  write_file(trash + "/info/mine.trashinfo",
             "[Trash Info]\nPath=" + home + "/mine\nDeletionDate=2020-01-01T00:00:00\n");

  // Everything was moved moments ago, so nothing is older than one day.
  const auto too_young = cli({"empty", "--older-than", "1d", "--yes"});
  EXPECT_EQ(too_young.status, 0) << too_young.err;
  EXPECT_EQ(too_young.out, "Nothing to delete: Quillbay has nothing in the Trash that old.\n");

  const auto dry = cli({"empty", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  expect_golden("empty-dry-run.txt", fixed(dry.out));

  const auto unconfirmed = cli({"empty"});
  EXPECT_EQ(unconfirmed.status, 2);
  EXPECT_NE(unconfirmed.err.find("nothing was deleted: confirm with --yes"), std::string::npos) << unconfirmed.err;
  // Still two entries: node_modules and the user's mine.
  EXPECT_EQ(trash_entries(trash).size(), 2u);

  const auto emptied = cli({"empty", "--yes"});
  EXPECT_EQ(emptied.status, 0) << emptied.err;
  expect_golden("empty.txt", without_free_space(fixed(emptied.out)));
  EXPECT_EQ(trash_entries(trash), std::vector<std::string>{"mine"});
  EXPECT_FALSE(exists(trash + "/info/node_modules.trashinfo"));
  EXPECT_TRUE(exists(trash + "/info/mine.trashinfo"));
  EXPECT_TRUE(exists(gamma)) << "what was put back stays";

  const Json history = host_history();
  ASSERT_EQ(history.size(), 2u);
  for (const Json& record : history) {
    // Only alpha's record gains deletedAtMs, with freedBytes equal to its size; gamma's, already
    // put back, does not.
    const bool is_alpha = record["path"] == alpha;
    EXPECT_EQ(record.contains("deletedAtMs"), is_alpha) << record.dump();
    if (is_alpha) {
      EXPECT_EQ(record["freedBytes"], record["sizeBytes"]);
    }
  }
  EXPECT_NE(cli({"history"}).out.find("deleted"), std::string::npos);
  const auto undo_deleted = cli({"undo", alpha});
  EXPECT_EQ(undo_deleted.status, 2);
  EXPECT_NE(undo_deleted.err.find("cannot be put back: It was deleted for good; it cannot be put back."),
            std::string::npos)
      << undo_deleted.err;
  const auto again = cli({"empty", "--yes"});
  EXPECT_EQ(again.out, "Nothing to delete: Quillbay has nothing in the Trash.\n");
}

TEST_F(CliProgram, CleanDeleteFreesAtOnceAfterAConfirmationThatSaysSo) {
  add_projects_root();
  // --delete with --dry-run lists what would be deleted and deletes nothing.
  const auto dry = cli({"clean", beta, "--delete", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("Would delete for good 1 item (8.2 KB):"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("Dry run: nothing was deleted."), std::string::npos) << dry.out;

  const auto unconfirmed = cli({"clean", beta, "--delete"});
  EXPECT_EQ(unconfirmed.status, 2);
  EXPECT_TRUE(exists(beta));
  // On a terminal the question warns that deleting cannot be undone, and "n" leaves beta.
  const auto declined =
      run_on_terminal({QUILLBAY_CLI_BINARY, "clean", beta, "--delete"}, environment(), "[y/N] ", "n\n");
  EXPECT_EQ(declined.status, 1) << declined.out;
  EXPECT_NE(declined.out.find("Delete 1 item (8.2 KB) for good? This cannot be undone. [y/N] "), std::string::npos)
      << declined.out;
  EXPECT_NE(declined.out.find("Nothing was deleted."), std::string::npos);
  EXPECT_TRUE(exists(beta));

  const auto deleted = cli({"clean", beta, alpha, "--delete", "--yes", "--absolute"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  expect_golden("clean-delete.txt", without_free_space(fixed(deleted.out)));
  EXPECT_FALSE(exists(beta));
  EXPECT_FALSE(exists(alpha));
  // --delete removes items directly, so no Trash entry is made.
  EXPECT_TRUE(trash_entries(trash).empty()) << "nothing stays in the Trash";
  for (const Json& record : host_history()) EXPECT_TRUE(record.contains("deletedAtMs")) << record.dump();
}

// The history names the kind a record carries ("cargo"), and the category
// for records written before records carried one.
TEST_F(CliProgram, HistoryTableMatchesTheGolden) {
  make_dirs(data_home + "/io.quillbay.Quillbay");
  // Records written by hand: an old successful move, a failed one with its error, and one carrying
  // the kind "cargo" besides its category; timestamps are kLongAgo or kLessLong in milliseconds.
  const Json records = Json::array({
      {{"itemId", "00000000000000aa"},
       {"timestampMs", kLongAgo * 1000},
       {"path", home + "/projects/old/node_modules"},
       {"category", "nodeModules"},
       {"sizeBytes", 1'500'000},
       {"success", true}},
      {{"itemId", "00000000000000bb"},
       {"timestampMs", kLessLong * 1000},
       {"path", "/srv/build/DerivedData/App-x"},
       {"category", "xcodeDerivedData"},
       {"sizeBytes", 2'345'678'901},
       {"success", false},
       {"error", "Could not move to Trash: Permission denied"}},
      {{"itemId", "00000000000000cc"},
       {"timestampMs", kLessLong * 1000},
       {"path", home + "/projects/rusty/target"},
       {"category", "buildOutput"},
       {"sizeBytes", 77'000'000},
       {"success", true},
       {"kind", "cargo"}},
  });
  // Its time, kLongAgo plus 60 000 ms, places it a minute after the first record.
  const Json later_categories = Json::array({
      {{"itemId", "00000000000000dd"},
       {"timestampMs", kLongAgo * 1000 + 60'000},
       {"path", home + "/.cache/sometool"},
       {"category", "toolCache"},
       {"sizeBytes", 4'000},
       {"success", true}},
  });
  const Json data = {{"version", 1},
                     {"scanRoots", Json::array()},
                     {"lastScanMs", nullptr},
                     {"reclaimHistory", records},
                     {"preferences", {{"theme", "system"}}},
                     {"laterCategoriesHistory", later_categories}};
  write_file(data_file(), data.dump(2));
  const auto history = cli({"history", "--absolute"});
  EXPECT_EQ(history.status, 0) << history.err;
  expect_golden("history.txt", history.out);
  // Without --absolute the times show relative to now; --reverse with --limit 1 keeps a single
  // record, whose age is in years.
  const auto relative = cli({"history", "--limit", "1", "--reverse"});
  EXPECT_NE(relative.out.find("years ago  moved"), std::string::npos) << relative.out;
}

TEST_F(CliProgram, AReclaimBesideARunningHostKeepsBothHistories) {
  add_projects_root();
  LineChild host({QUILLBAY_HEADLESS_BINARY}, environment());
  host.write_line(R"({"id":1,"cmd":"start_scan"})");
  // Reads host lines until the scan's completion event, skipping the events before it, so the
  // host's scan has finished before the CLI runs.
  for (Json line = Json::parse(host.read_line()); line.value("event", "") != "scan://complete";
       line = Json::parse(host.read_line())) {
  }
  const auto from_terminal = cli({"clean", alpha, "--yes"});
  ASSERT_EQ(from_terminal.status, 0) << from_terminal.out << from_terminal.err;

  // alpha was just cleaned, so the only node item left, first in the list, is beta.
  const Json beta_id = Json::parse(cli({"scan", "--json", "--kind", "node"}).out)["items"][0]["id"];
  host.write_line(Json{{"id", 2}, {"cmd", "reclaim_items"}, {"args", {{"itemIds", {beta_id}}}}}.dump());
  Json answer;
  // Event lines may come before the answer; the loop stops at the reply with id 2.
  do answer = Json::parse(host.read_line());
  while (answer.value("id", Json()) != 2);
  ASSERT_EQ(answer["ok"]["failedCount"], 0) << answer.dump();
  EXPECT_EQ(host.finish(), 0);

  // Both records survive: neither program's save dropped the other's move.
  EXPECT_EQ(paths_of(host_history()), (std::set<std::string>{alpha, beta}));
}

}  // namespace
}  // namespace quillbay::testing

namespace quillbay::testing {
namespace {

// A cloned repository whose folder and package.json name hold escape
// sequences: a title change, a line erase and a forged row. On the
// terminal every one shows as text; in --json the names stay exact.
TEST_F(CliProgram, NamesFromTheDiskCannotDriveTheTerminal) {
  // ESC ] 0 ; … BEL is a title change and the newline begins a forged "Moved" row; the package
  // name adds erase-line and cursor-up sequences and a carriage return.
  const std::string folder = "evil\x1b]0;owned\x07\nMoved ~/fake (1 GB)";
  const std::string evil =
      make_js_project(home + "/projects/" + folder, 4096, {}, R"({"name":"\u001b[2K\u001b[1Afake\r"})");
  add_projects_root();
  const Json json = scan_json();
  std::string name;
  for (const Json& item : json["items"]) {
    if (item["path"] == evil) name = item["name"].get<std::string>();
  }
  EXPECT_EQ(name, "\x1b[2K\x1b[1Afake\r") << json.dump(2);

  // Run in order: the clean moves the item and the undo later puts it back, so every command
  // succeeds.
  const std::vector<std::vector<std::string>> commands = {
      {"scan"}, {"clean", "--kind", "node", "--dry-run"}, {"clean", evil, "--yes"}, {"history"}, {"undo", evil}};
  for (const auto& words : commands) {
    const auto run = cli(words);
    const std::string shown = run.out + run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    // ESC, BEL and carriage return must not reach either output; the name shows escaped instead,
    // as \e, \x07 and \n.
    for (const char control : {'\x1b', '\x07', '\r'}) {
      EXPECT_EQ(shown.find(control), std::string::npos) << ::testing::PrintToString(words) << ": " << shown;
    }
    EXPECT_EQ(shown.find("\nMoved ~/fake"), std::string::npos) << shown;
    EXPECT_NE(shown.find("evil\\e]0;owned\\x07\\nMoved ~/fake (1 GB)"), std::string::npos)
        << ::testing::PrintToString(words) << ": " << shown;
  }
}

}  // namespace
}  // namespace quillbay::testing

namespace quillbay::testing {
namespace {

TEST_F(CliProgram, OutputForScripts) {
  add_projects_root();
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  // The default order is alpha, gamma, delta, beta; --reverse applies before --limit, so the last
  // two come first; -0 and --null end each path with a NUL byte instead of a newline; --limit=1
  // shows the joined form is also accepted.
  const std::vector<Case> cases = {
      {{"scan", "--paths"}, alpha + "\n" + gamma + "\n" + delta + "\n" + beta + "\n"},
      {{"scan", "--paths", "--reverse", "--limit", "2"}, beta + "\n" + delta + "\n"},
      {{"scan", "-0", "--kind", "node"}, alpha + '\0' + beta + '\0'},
      {{"scan", "--null", "--sort", "name", "--limit=1"}, delta + '\0'},  // Delta sorts before Gamma-abc, alpha, beta
  };
  for (const Case& c : cases) {
    const auto run = cli(c.words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.words);
  }
  // The same reversed limit in JSON leaves only beta.
  const Json limited = scan_json({"--limit", "1", "--reverse"});
  ASSERT_EQ(limited["items"].size(), 1u);
  EXPECT_EQ(limited["items"][0]["path"], beta);
}

// Every program answers --version alone, the window without a display.
TEST_F(CliProgram, EveryProgramTellsItsVersion) {
  // The window program is checked only when its binary is built.
  const std::vector<std::pair<std::string, std::string>> programs = {
      {QUILLBAY_CLI_BINARY, "quillbay-cli"},
      {QUILLBAY_HEADLESS_BINARY, "quillbay-headless"},
#ifdef QUILLBAY_WINDOW_BINARY
      {QUILLBAY_WINDOW_BINARY, "quillbay"},
#endif
  };
  for (const auto& [binary, name] : programs) {
    const auto run = run_to_end({binary, "--version"}, environment());
    EXPECT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(run.out, name + " " + QUILLBAY_VERSION + "\n");
  }
}

}  // namespace
}  // namespace quillbay::testing

namespace quillbay::testing {
namespace {

// The characters a line takes on the terminal: its code points.
std::size_t display_columns(const std::string& line) {
  // Counts the bytes that do not match 10xxxxxx, the UTF-8 continuation bytes, so "a—b", five
  // bytes, counts 3.
  return static_cast<std::size_t>(std::ranges::count_if(line, [](char c) { return (c & 0xc0) != 0x80; }));
}

// What a terminal run printed to standard output: the progress line drawn
// and erased on standard error left out, line ends as a pipe has them.
std::string table_part(std::string shown) {
  // Everything up to and through the last "\r\x1b[K", four bytes, is dropped, and the terminal's
  // "\r\n" line ends become "\n".
  const auto erased = shown.rfind("\r\x1b[K");
  if (erased != std::string::npos) shown.erase(0, erased + 4);
  return replace_all(shown, "\r\n", "\n");
}

// On a terminal the table fits its width (COLUMNS first): the ID column
// goes first, then paths are cut in the middle; piped, nothing is cut, and
// --wide keeps everything on a terminal too.
TEST_F(CliProgram, TablesFitTheTerminal) {
  // A long project and package name make lines too long for 80 columns; its files get the
  // fixture's fixed kLessLong time.
  const std::string project = home + "/projects/a-project-with-a-name-long-enough-to-be-cut-at-eighty-columns";
  const std::string long_one =
      make_js_project(project, 2048, {}, R"({"name":"a-package-name-long-enough-to-be-cut-as-well-when-narrow"})");
  for (const std::string& entry : {project + "/package.json", project}) set_mtime(entry, kLessLong, 0);
  const std::string long_id = domain::item_id(domain::ScanCategory::NodeModules, long_one);
  // fixed() knows only the four fixture ids, so this item's id is swapped separately.
  const auto fixed_all = [&](const std::string& text) { return replace_all(fixed(text), long_id, "id-of-long"); };
  add_projects_root();
  const std::vector<std::string> scan = {QUILLBAY_CLI_BINARY, "scan", "--absolute"};
  // COLUMNS of 80 or 120 overrides the terminal's 100 columns; every line must fit, and the ID
  // column is dropped at both widths.
  for (const std::size_t columns : {std::size_t{80}, std::size_t{120}}) {
    auto env = environment();
    env.push_back("COLUMNS=" + std::to_string(columns));
    const auto run = run_on_terminal(scan, env);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string shown = table_part(run.out);
    expect_golden("scan-" + std::to_string(columns) + "-columns.txt", fixed_all(shown));
    std::size_t start = 0;
    for (auto end = shown.find('\n'); end != std::string::npos; start = end + 1, end = shown.find('\n', start)) {
      EXPECT_LE(display_columns(shown.substr(start, end - start)), columns) << shown.substr(start, end - start);
    }
    EXPECT_EQ(shown.find(" ID"), std::string::npos) << "the ID column goes first";
  }
  auto env = environment();
  env.push_back("COLUMNS=80");
  std::vector<std::string> wide = scan;
  wide.push_back("--wide");
  // With --wide, the terminal output, with the progress line cut and line ends fixed, matches the
  // piped output byte for byte, and the piped output keeps the long path whole even with
  // COLUMNS=80.
  const std::string on_terminal = table_part(run_on_terminal(wide, env).out);
  const auto piped = run_to_end(scan, env);
  expect_golden("scan-piped.txt", fixed_all(piped.out));
  EXPECT_EQ(on_terminal, piped.out) << "--wide draws what a pipe gets";
  EXPECT_NE(piped.out.find("a-project-with-a-name-long-enough-to-be-cut-at-eighty-columns/node_modules"),
            std::string::npos);
}

}  // namespace
}  // namespace quillbay::testing

namespace quillbay::testing {
namespace {

// Whether the terminal's modes are the same: line editing, echo, signals,
// input and output translation and the control characters.
bool same_modes(const termios& a, const termios& b) {
  // Compares the four flag words and every control character; the line speeds are not compared.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Whether the last of `on` and `off` in the output is `off`.
bool ends_with_switched_off(const std::string& out, const std::string& on, const std::string& off) {
  // Uses the last match of each: "on…off" gives true, "off…on" gives false, and output without
  // `off` gives false.
  const auto last_on = out.rfind(on);
  const auto last_off = out.rfind(off);
  return last_off != std::string::npos && (last_on == std::string::npos || last_off > last_on);
}

class CliPicker : public CliProgram {
 protected:
  // A Rust project, whose target folder is the picker's extra item.
  CliPicker() { target = make_rust_project(home + "/projects/rusty", 4096, "rusty"); }

  std::vector<std::string> terminal_environment() const {
    auto env = environment();
    // TERM=xterm lets the picker draw; the refusal test shows other TERM values are turned away.
    env.push_back("TERM=xterm");
    return env;
  }

  TerminalSession pick(const std::vector<TerminalStep>& steps) const {
    return converse_on_terminal({QUILLBAY_CLI_BINARY, "pick"}, terminal_environment(), steps);
  }

  // The terminal as it was found: its modes, the main screen (xterm's
  // alternate screen left) and a visible cursor.
  static void expect_terminal_restored(const TerminalSession& session, const std::string& what) {
    // ?1049h and ?1049l enter and leave xterm's alternate screen, and ?25l hides and ?25h shows
    // the cursor, so each pair must end switched back.
    EXPECT_TRUE(same_modes(session.modes_before, session.modes_after)) << what;
    EXPECT_NE(session.finished.out.find("\x1b[?1049h"), std::string::npos) << what << ": the picker was drawn";
    EXPECT_TRUE(ends_with_switched_off(session.finished.out, "\x1b[?1049h", "\x1b[?1049l")) << what;
    EXPECT_TRUE(ends_with_switched_off(session.finished.out, "\x1b[?25l", "\x1b[?25h")) << what;
  }

  std::string target;
};

// Text the picker shows once it is drawn; steps wait for it before typing.
constexpr const char* kKeysLine = "Enter review";

TEST_F(CliPicker, SelectsTwoReviewsAndMovesThemToTheTrash) {
  add_projects_root();
  // Filter down to the Rust project, select its target, clear the filter
  // (the cursor stays on the target), take the largest item too, review.
  // The screen is drawn in changes only, so the keys go at once.
  const TerminalSession session = pick({
      {kKeysLine, "/rusty\r \x1bOA/\x7f\x7f\x7f\x7f\x7f\rg \r"},
      {"[y/N] ", "y\n"},
  });
  // The keys typed above: "/rusty" and Enter filter, a space selects, then the up-arrow sequence
  // ESC O A, "/" reopens the filter and five DEL bytes erase "rusty", Enter closes it, g and a
  // space take the largest item, and Enter opens the review that "y" confirms.
  const Finished& done = session.finished;
  ASSERT_TRUE(session.all_steps_taken) << done.out;
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_NE(done.out.find("To move to the Trash: 2 items (49.2 KB)"), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("Moved 2 of 2 items to the Trash, 49.2 KB reclaimed."), std::string::npos) << done.out;
  expect_terminal_restored(session, "after a move");

  EXPECT_FALSE(exists(alpha));
  EXPECT_FALSE(exists(target));
  EXPECT_TRUE(exists(beta));
  EXPECT_TRUE(exists(gamma));
  auto entries = trash_entries(trash);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"node_modules", "target"}));
  EXPECT_EQ(paths_of(host_history()), (std::set<std::string>{alpha, target}));
  // The history names the target's kind, as the scan did.
  const std::string history = cli({"history"}).out;
  EXPECT_NE(history.find("cargo  ~/projects/rusty/target"), std::string::npos) << history;
}

TEST_F(CliPicker, EveryWayOutLeavesTheTerminalAsItWasAndMovesNothing) {
  add_projects_root();
  struct Case {
    const char* what;
    TerminalStep step;
    int status;
    int signal;
  };
  // Ctrl+C is typed as byte 0x03 and becomes SIGINT through the terminal; SIGTERM and SIGHUP are
  // sent by kill after a space has selected an item; q and a declined review exit with 1. A death
  // by signal shows as status -1 with that signal.
  const std::vector<Case> cases = {
      {"Ctrl+C", {kKeysLine, " \x03"}, -1, SIGINT},     {"SIGTERM", {kKeysLine, " ", SIGTERM}, -1, SIGTERM},
      {"SIGHUP", {kKeysLine, " ", SIGHUP}, -1, SIGHUP}, {"q", {kKeysLine, " q"}, 1, 0},
      {"a declined review", {kKeysLine, " \r"}, 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<TerminalStep> steps = {c.step};
    // Only the declined review has a second step, answering "n" at the question.
    if (std::string(c.what) == "a declined review") steps.push_back({"[y/N] ", "n\n"});
    const TerminalSession session = pick(steps);
    EXPECT_TRUE(session.all_steps_taken) << c.what << session.finished.out;
    EXPECT_EQ(session.finished.status, c.status) << c.what << session.finished.out;
    EXPECT_EQ(session.finished.signal, c.signal) << c.what;
    expect_terminal_restored(session, c.what);
    // One fixture serves every case, so alpha must survive each in turn.
    EXPECT_TRUE(exists(alpha)) << c.what;
  }
  EXPECT_TRUE(trash_entries(trash).empty());
  EXPECT_EQ(host_history(), Json::array());
}

TEST_F(CliPicker, IsRefusedOffATerminalAndOnOneThatCannotMoveItsCursor) {
  add_projects_root();
  const auto piped = cli({"pick"});
  EXPECT_EQ(piped.status, 2);
  EXPECT_NE(piped.err.find("quillbay-cli pick: the picker needs a terminal"), std::string::npos) << piped.err;
  EXPECT_EQ(piped.out, "");

  for (const char* term : {"TERM=dumb", "TERM=no-such-terminal"}) {
    auto env = environment();
    env.push_back(term);
    // With no steps, the program is left to end on its own, and its status and message are read
    // afterwards.
    const TerminalSession session = converse_on_terminal({QUILLBAY_CLI_BINARY, "pick"}, env, {});
    EXPECT_EQ(session.finished.status, 1) << term << session.finished.out;
    EXPECT_NE(session.finished.out.find("quillbay-cli pick: cannot draw on this terminal (" + std::string(term) + ")"),
              std::string::npos)
        << session.finished.out;
    // Refusing the terminal must not change its modes.
    EXPECT_TRUE(same_modes(session.modes_before, session.modes_after)) << term;
    EXPECT_TRUE(exists(alpha));
  }
}

}  // namespace
}  // namespace quillbay::testing
