/*
 * Drives a whole scan over a temporary home laid out as rustup, pyenv, nvm and SDKMAN lay out
 * their installed versions, then checks which version folders come out not offered and the reason
 * each gives. Each test writes the managers' default files and pin files under the scan folder and
 * runs run_scan with that one folder. It then reduces the items of versioned kinds to their
 * eligibility and the reason placed in front of the kind's explanation. The last test builds a
 * fresh home per case, so each pin file is resolved alone against the same installed versions.
 */
#include "scanners/toolchains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "scan/run_scan.h"
#include "support/fixture_tree.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace quillbay::scanners {
namespace {

using testing::make_dirs;
using testing::TempDir;
using testing::write_file;

// A cancel flag no test raises, so every scan here runs to its end.
std::atomic<bool> never{false};

// A home with toolchain managers as they lay out their versions, and
// projects under the scan folder that pin some of them.
class ToolchainVersions : public ::testing::Test {
 protected:
  // A toolchain is a folder under .rustup/toolchains holding bin/rustc and lib/rustlib.
  void rustup(const std::string& toolchain) {
    write_file(home + "/.rustup/toolchains/" + toolchain + "/bin/rustc", "elf");
    make_dirs(home + "/.rustup/toolchains/" + toolchain + "/lib/rustlib");
  }
  // The interpreter's name takes the version's first four characters, so "3.12.1" gives
  // bin/python3.12; a shorter version such as "3.9" keeps its whole text.
  void pyenv(const std::string& version) {
    write_file(home + "/.pyenv/versions/" + version + "/bin/python" + version.substr(0, 4), "elf");
  }
  // The version keeps nvm's leading "v", as in v20.11.0.
  void nvm(const std::string& version) { write_file(home + "/.nvm/versions/node/" + version + "/bin/node", "elf"); }

  // Path below home to (eligible, explanation) of the items of these kinds.
  std::map<std::string, std::pair<bool, std::string>> scan() {
    testing::RecordingSink sink;
    // Only dev is a scan folder, so a pin file elsewhere under home is never read as a project
    // pin.
    const scan::ScanOutput output = scan::run_scan(scan::ScanInputs{1, {dev}, home, never, sink, {}, {}});
    std::map<std::string, std::pair<bool, std::string>> found;
    for (const domain::ScanItem& item : output.items) {
      // Items without a kind are looked up by an empty name; any item whose rule is null or has no
      // versions is skipped, so only toolchain versions reach the map.
      const auto* rule = kinds::find_rule(item.kind.value_or(""));
      if (rule == nullptr || rule->versions == kinds::Versions::None) continue;
      const auto* plain = kinds::find_rule(*item.kind);
      // The reason is written in front of the kind's plain explanation. Cutting the explanation's
      // length off the end leaves "Not offered: … version. ", and the trailing space is then
      // dropped. An offered item's explanation equals the plain one and leaves an empty reason.
      std::string reason = item.explanation.substr(0, item.explanation.size() - plain->explanation.size());
      if (!reason.empty()) reason.pop_back();  // the space before the explanation
      // Keys drop home and its slash: home/.pyenv/versions/3.12.1 becomes .pyenv/versions/3.12.1.
      found[item.path.substr(home.size() + 1)] = {item.eligible, reason};
      names[item.path.substr(home.size() + 1)] = item.name;
    }
    return found;
  }

  // dir must stay declared before home and dev, which are initialised from its path in declaration
  // order.
  TempDir dir;
  const std::string home = dir / "home";
  const std::string dev = home + "/dev";
  // Filled by scan() under the same keys as its result, for the checks on item names.
  std::map<std::string, std::string> names;
};

TEST_F(ToolchainVersions, TheDefaultAndThePinnedVersionsStay) {
  const std::string stable = "stable-x86_64-unknown-linux-gnu";
  const std::string nightly = "nightly-2024-05-01-x86_64-unknown-linux-gnu";
  rustup(stable);
  rustup(nightly);
  // The default names the host-qualified toolchain, and that folder is kept.
  write_file(home + "/.rustup/settings.toml",
             "version = \"12\"\nprofile = \"default\"\ndefault_toolchain = \"" + stable + "\"\n");
  // Pins the moving nightly channel, which the dated one is not.
  write_file(dev + "/rs/rust-toolchain.toml", "[toolchain]\nchannel = \"nightly\"\ncomponents = [\"rustfmt\"]\n");

  pyenv("3.12.1");
  pyenv("3.11.4");
  pyenv("3.11.9");
  write_file(home + "/.pyenv/version", "3.12.1\n");
  write_file(dev + "/api/.python-version", "3.11\n");           // the newest 3.11 installed
  write_file(home + "/elsewhere/.python-version", "3.11.4\n");  // not under the scan folder
  make_dirs(home + "/.pyenv/versions/3.10-broken/lib");         // no interpreter: no version

  nvm("v20.11.0");
  nvm("v18.19.0");
  write_file(home + "/.nvm/alias/default", "lts/*\n");
  write_file(home + "/.nvm/alias/lts/*", "lts/iron\n");
  write_file(home + "/.nvm/alias/lts/iron", "v20.11.0\n");
  // Text after the version is ignored; the prefix v18 resolves to v18.19.0, the only v18
  // installed.
  write_file(dev + "/web/.nvmrc", "v18 # the team's version\n");

  for (const char* version : {"17.0.8-tem", "21.0.2-tem"}) {
    make_dirs(home + "/.sdkman/candidates/java/" + std::string(version) + "/bin");
  }
  // SDKMAN's default is the version the relative link "current" points to.
  testing::make_symlink("21.0.2-tem", home + "/.sdkman/candidates/java/current");

  const std::string rust_root = ".rustup/toolchains/";
  // The folder without an interpreter gives no item at all, and an offered item's reason is empty.
  const std::map<std::string, std::pair<bool, std::string>> expected = {
      {rust_root + stable, {false, "Not offered: this is rustup's default toolchain."}},
      {rust_root + nightly, {true, ""}},
      {".pyenv/versions/3.12.1", {false, "Not offered: this is pyenv's global version."}},
      {".pyenv/versions/3.11.9", {false, "Not offered: " + dev + "/api/.python-version pins this version."}},
      {".pyenv/versions/3.11.4", {true, ""}},
      {".nvm/versions/node/v20.11.0", {false, "Not offered: this is nvm's default version."}},
      {".nvm/versions/node/v18.19.0", {false, "Not offered: " + dev + "/web/.nvmrc pins this version."}},
      {".sdkman/candidates/java/21.0.2-tem", {false, "Not offered: this is SDKMAN's current version of java."}},
      {".sdkman/candidates/java/17.0.8-tem", {true, ""}},
  };
  EXPECT_EQ(scan(), expected);
  // Names show the full installed folder name; pyenv and nvm add the manager in parentheses.
  EXPECT_EQ(names[rust_root + stable], "Rust toolchain " + stable);
  EXPECT_EQ(names[".pyenv/versions/3.11.4"], "Python 3.11.4 (pyenv)");
  EXPECT_EQ(names[".nvm/versions/node/v18.19.0"], "Node.js v18.19.0 (nvm)");
  EXPECT_EQ(names[".sdkman/candidates/java/17.0.8-tem"], "SDKMAN java 17.0.8-tem");
}

// A folder rustup overrides (rustup override set) keeps its toolchain in
// use, wherever the folder is; a toolchain no override names is offered.
TEST_F(ToolchainVersions, RustupOverridesKeepTheirToolchain) {
  rustup("stable-x86_64-unknown-linux-gnu");
  rustup("1.75.0-x86_64-unknown-linux-gnu");
  rustup("1.76.0-x86_64-unknown-linux-gnu");
  // The override names /srv/legacy, which is outside the scan folder; 1.76.0 is named nowhere.
  write_file(home + "/.rustup/settings.toml",
             "version = \"12\"\ndefault_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n\n[overrides]\n"
             "\"/srv/legacy\" = \"1.75.0-x86_64-unknown-linux-gnu\"\n");
  const auto found = scan();
  // Each toolchain yields one item whether it is kept or offered.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found.at(".rustup/toolchains/1.75.0-x86_64-unknown-linux-gnu"),
            std::pair(false, std::string("Not offered: this is rustup's toolchain for /srv/legacy.")));
  EXPECT_TRUE(found.at(".rustup/toolchains/1.76.0-x86_64-unknown-linux-gnu").first);
  EXPECT_FALSE(found.at(".rustup/toolchains/stable-x86_64-unknown-linux-gnu").first);
}

// How each manager resolves what a default or a pin names.
TEST_F(ToolchainVersions, PinsResolveAsTheManagersDo) {
  struct Case {
    std::string pin_file;  // below dev
    std::string content;
    std::vector<std::string> pinned;  // below home
  };
  // No case writes a manager default, so only the pin decides. For d, "1.70" keeps the 1.70 folder
  // and not 1.70.0. For i, "20.1" keeps v20.1.0 and not the newer v20.10.0, so a prefix must end
  // at a dot. For l, a name that climbs out of the alias folder keeps nothing.
  const std::vector<Case> cases = {
      {"a/rust-toolchain", "1.70.0\n", {".rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu"}},
      {"b/rust-toolchain",
       "[toolchain]\nchannel = \"1.70.0\"\n",
       {".rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu"}},
      {"c/rust-toolchain.toml", "1.70.0\n", {}},  // the .toml name is TOML only
      {"d/rust-toolchain", "1.70\n", {".rustup/toolchains/1.70-x86_64-unknown-linux-gnu"}},  // not 1.70.0
      {"e/.python-version", "3.9.18\n3.11.2\n", {".pyenv/versions/3.11.2", ".pyenv/versions/3.9.18"}},
      {"f/.python-version", "3.1\n", {}},                         // not 3.11.x nor 3.12.x
      {"g/.python-version", "3\n", {".pyenv/versions/3.12.10"}},  // 3.12.10 is newer than 3.12.9
      {"h/.nvmrc", "node\n", {".nvm/versions/node/v22.1.0"}},
      {"i/.nvmrc", "20.1\n", {".nvm/versions/node/v20.1.0"}},
      {"j/.nvmrc", "lts/hydrogen\n", {".nvm/versions/node/v18.20.4"}},
      {"k/.nvmrc", "loop\n", {}},  // an alias that leads back to itself
      {"l/.nvmrc", "../../etc/passwd\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin_file + ": " + c.content);
    // A new home for each case, so no earlier case's pin file is still read.
    TempDir fresh;
    const std::string fresh_home = fresh / "home";
    // Every case installs the same toolchains, Python and Node versions and alias files; only the
    // pin file differs.
    for (const std::string toolchain : {"1.70.0-x86_64-unknown-linux-gnu", "1.70-x86_64-unknown-linux-gnu"}) {
      write_file(fresh_home + "/.rustup/toolchains/" + toolchain + "/bin/rustc", "elf");
    }
    for (const std::string version : {"3.9.18", "3.11.2", "3.12.9", "3.12.10"}) {
      write_file(fresh_home + "/.pyenv/versions/" + version + "/bin/python3", "elf");
    }
    for (const std::string version : {"v18.20.4", "v20.1.0", "v20.10.0", "v22.1.0"}) {
      write_file(fresh_home + "/.nvm/versions/node/" + version + "/bin/node", "elf");
    }
    write_file(fresh_home + "/.nvm/alias/lts/hydrogen", "v18.20.4\n");
    write_file(fresh_home + "/.nvm/alias/loop", "loop\n");
    write_file(fresh_home + "/dev/" + c.pin_file, c.content);

    testing::RecordingSink sink;
    const scan::ScanOutput output =
        scan::run_scan(scan::ScanInputs{1, {fresh_home + "/dev"}, fresh_home, never, sink, {}, {}});
    std::vector<std::string> kept;
    for (const domain::ScanItem& item : output.items) {
      // Kept means a versioned kind that is not eligible.
      if (item.kind && kinds::find_rule(*item.kind)->versions != kinds::Versions::None && !item.eligible) {
        kept.push_back(item.path.substr(fresh_home.size() + 1));
      }
    }
    // Sorted so listing order does not matter; pinned lists are written in this text order, with
    // "3.11.2" before "3.9.18".
    std::ranges::sort(kept);
    EXPECT_EQ(kept, c.pinned);
  }
}

}  // namespace
}  // namespace quillbay::scanners
