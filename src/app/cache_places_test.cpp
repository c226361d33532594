/*
 * Checks get_cache_places directly on AppStates built with different tool environments, and once
 * through the command table after a group is turned off. Each case lists places that must appear
 * and places that must not. Every answer is also checked for entries of two keys and no repeated
 * path.
 */
#include "app/cache_places.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "support/app_harness.h"

namespace quillbay::app {
namespace {

using domain::Json;

Json place(const char* group, const std::string& path) { return {{"group", group}, {"path", path}}; }

bool lists(const Json& places, const Json& wanted) { return std::ranges::find(places, wanted) != places.end(); }

TEST(GetCachePlaces, ListsEachToolCacheFolderOnceWhereTheToolKeepsIt) {
  struct Case {
    const char* name;
    domain::ToolEnvironment environment;
    std::vector<Json> listed;
    std::vector<Json> not_listed;
  };
  // The third case shows a relative XDG_CACHE_HOME being ignored, so pip falls back to the
  // home-based default instead of "cache/pip".
  const Case cases[] = {
      {"the usual places",
       {},
       {place("js", "/home/ann/.npm/_cacache"), place("python", "/home/ann/.cache/pip"),
        place("rust", "/home/ann/.cargo/registry"), place("go", "/home/ann/go/pkg/mod"),
        place("jvm", "/home/ann/.m2/repository"), place("ide", "/home/ann/.cache/JetBrains"),
        place("toolchains", "/home/ann/.rustup/toolchains"), place("toolchains", "/home/ann/.nvm/versions/node"),
        place("models", "/home/ann/.cache/huggingface/hub"), place("build-caches", "/home/ann/.cache/ccache"),
        // Each tagged folder in it is looked at.
        place("tagged", "/home/ann/.cache")},
       {}},
      {"moved by the tools' variables",
       {{{"XDG_CACHE_HOME", "/fast/cache"}, {"CARGO_HOME", "/opt/cargo"}, {"GOMODCACHE", "/fast/gomod"}}},
       {place("python", "/fast/cache/pip"), place("rust", "/opt/cargo/git"), place("go", "/fast/gomod"),
        place("go", "/fast/cache/go-build")},
       {place("python", "/home/ann/.cache/pip"), place("rust", "/home/ann/.cargo/registry")}},
      {"a relative value is ignored, as the tools do",
       {{{"XDG_CACHE_HOME", "cache"}}},
       {place("python", "/home/ann/.cache/pip")},
       {place("python", "cache/pip")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data and notice are empty, so only the home folder and the case's environment shape the
    // answer.
    const AppState state("/data/quillbay.json", "/home/ann", {}, {}, c.environment);
    const Json places = get_cache_places(state);
    for (const Json& wanted : c.listed) EXPECT_TRUE(lists(places, wanted)) << wanted << " in " << places;
    for (const Json& unwanted : c.not_listed) EXPECT_FALSE(lists(places, unwanted)) << unwanted;
    std::set<std::string> paths;
    for (const Json& entry : places) {
      // Each entry must hold exactly group and path and nothing more.
      EXPECT_EQ(entry.size(), 2u) << entry;
      EXPECT_TRUE(paths.insert(entry["path"]).second) << entry << " twice";
    }
  }
}

TEST(GetCachePlaces, AnswersThroughTheCommandTableWhateverGroupsAreOff) {
  testing::AppHarness h;
  // python is turned off, yet its pip cache must still be listed, since the command answers
  // whatever groups are off.
  h.ok("set_preferences", {{"preferences", {{"theme", "system"}, {"disabledKindGroups", {"python"}}}}});
  const Json places = h.ok("get_cache_places");
  EXPECT_TRUE(lists(places, place("python", h.home + "/.cache/pip"))) << places;
  EXPECT_TRUE(lists(places, place("js", h.home + "/.npm/_cacache"))) << places;
}

}  // namespace
}  // namespace quillbay::app
