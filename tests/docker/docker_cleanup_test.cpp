// Listing and removing Docker objects through the command table, against
// the private daemon and the objects private-daemon.sh makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "docker/docker_daemon.h"
#include "platform/linux/process_runner.h"
#include "scanners/docker.h"
#include "scanners/docker_items.h"
#include "support/app_harness.h"
#include "support/unprivileged.h"

namespace quillbay::testing {
namespace {

using namespace std::chrono_literals;

// A core whose `docker` is Debian's client (what CI has), run for real.
class DockerHarness : public AppHarness {
 public:
  DockerHarness() {
    processes.respond = [this](std::vector<std::string> argv) {
      if (argv[0] == "docker") argv[0] = docker_client();
      return runner_.run(argv, 120s);
    };
  }

  Json items() {
    const Json answer = ok("get_docker_items");
    EXPECT_EQ(answer["installed"], true);
    EXPECT_EQ(answer["running"], true) << answer.dump();
    return answer["items"];
  }

 private:
  platform::LinuxProcessRunner runner_;
};

const Json* find_item(const Json& items, std::string_view kind, std::string_view name) {
  for (const Json& item : items) {
    if (item["kind"] == std::string(kind) && item["name"].get<std::string>().starts_with(name)) return &item;
  }
  return nullptr;
}

// The sum of one column of `docker system df` (Size or Reclaimable).
std::uint64_t df_total(const char* column) {
  std::uint64_t total = 0;
  std::string lines = docker({"system", "df", "--format", "{{json .}}"});
  for (std::size_t start = 0, end; start < lines.size(); start = end + 1) {
    end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const auto row = domain::parse_json_strict(std::string_view(lines).substr(start, end - start));
    if (row && row->is_object()) {
      total += scanners::docker::parse_docker_size((*row)[column].get<std::string>()).value_or(0);
    }
  }
  return total;
}

bool object_exists(const std::string& kind, const std::string& name) {
  platform::LinuxProcessRunner runner;
  const auto result = runner.run({docker_client(), kind, "inspect", name}, 60s);
  return result && result->exited && result->exit_status == 0;
}

TEST(DockerDaemon, ListsEveryObjectWithItsSafetyAndWhetherItMayGo) {
  DockerHarness h;
  const Json items = h.items();
  struct Case {
    std::string_view kind, name, safety;
    bool eligible;
    std::string_view reason;  // empty when eligible
  };
  const Case cases[] = {
      {"docker-image", "qb/base:latest", "reviewRecommended", false, "In use by 1 container."},
      {"docker-image", "qb/app:latest", "reviewRecommended", false, "In use by 1 container."},  // stopped user
      {"docker-image", "Untagged image ", "safeToRegenerate", true, ""},
      {"docker-image", "qb/spare:latest", "reviewRecommended", true, ""},
      {"docker-container", "qb-running", "reviewRecommended", false, "Running. Stop it before removing it."},
      {"docker-container", "qb-stopped", "reviewRecommended", true, ""},
      {"docker-volume", "qb-data", "highRisk", false, "In use by 1 container."},
      {"docker-volume", "qb-orphan", "highRisk", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json* item = find_item(items, c.kind, c.name);
    ASSERT_NE(item, nullptr) << items.dump(1);
    EXPECT_EQ((*item)["category"], "docker");
    EXPECT_EQ((*item)["safety"], std::string(c.safety));
    EXPECT_EQ((*item)["eligible"], c.eligible);
    EXPECT_EQ((*item)["cleanupSupported"], true);
    if (c.reason.empty()) {
      EXPECT_FALSE(item->contains("inUseReason"));
    } else {
      EXPECT_EQ((*item)["inUseReason"], std::string(c.reason));
    }
    EXPECT_TRUE((*item)["path"].get<std::string>().starts_with("docker:"));
    // Docker keeps no time for a volume.
    EXPECT_EQ(item->contains("lastModifiedMs"), c.kind != "docker-volume");
  }
  // The sizes removal would free: the stopped container's writable layer
  // holds the 200 kB it wrote, the orphan volume its 300 kB.
  EXPECT_GE((*find_item(items, "docker-container", "qb-stopped"))["sizeBytes"], 200u * 1024);
  EXPECT_EQ((*find_item(items, "docker-volume", "qb-orphan"))["sizeBytes"], 300u * 1024);
  // Only the layer the dangling image does not share: a few bytes.
  EXPECT_LT((*find_item(items, "docker-image", "Untagged image "))["sizeBytes"], 1024u);
  // A stopped container was last used when it finished, and so was the
  // image only it uses.
  const auto finished =
      scanners::docker::parse_docker_time(docker({"inspect", "-f", "{{.State.FinishedAt}}", "qb-stopped"}));
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ((*find_item(items, "docker-container", "qb-stopped"))["lastModifiedMs"], *finished);
  EXPECT_EQ((*find_item(items, "docker-image", "qb/app:latest"))["lastModifiedMs"], *finished);
}

// The usage summary the Docker card heads with, read from the same
// distribution client: every kind of object counted.
TEST(DockerDaemon, TheUsageSummaryReadsTheDistributionsClient) {
  DockerHarness h;
  const Json usage = h.ok("get_docker_usage");
  EXPECT_EQ(usage["installed"], true);
  ASSERT_EQ(usage["running"], true) << usage.dump();
  EXPECT_FALSE(usage.contains("error")) << usage.dump();
  std::set<std::string> kinds;
  for (const Json& category : usage["categories"]) kinds.insert(category["label"].get<std::string>());
  EXPECT_TRUE(kinds.contains("Images")) << usage.dump();
  EXPECT_TRUE(kinds.contains("Containers")) << usage.dump();
}

TEST(DockerDaemon, BuildKitCacheRecordsAreSafeUnlessAnImageSharesThem) {
  DockerHarness h;
  const Json items = h.items();
  std::size_t records = 0, eligible = 0;
  for (const Json& item : items) {
    if (item["kind"] != "docker-build-cache") continue;
    ++records;
    EXPECT_EQ(item["safety"], "safeToRegenerate");
    if (item["eligible"] == true) {
      ++eligible;
    } else {
      EXPECT_TRUE(item.contains("inUseReason"));
    }
  }
  // BuildKit always leaves records of the build context it read.
  EXPECT_GT(records, 0u) << items.dump(1);
  EXPECT_GT(eligible, 0u);
}

TEST(DockerDaemon, RemovingTheEligibleOnesFreesWhatDockerCalledReclaimable) {
  DockerHarness h;
  const Json items = h.items();
  Json ids = Json::array();
  std::vector<std::string> kept;
  for (const Json& item : items) {
    if (item["eligible"] == true) {
      ids.push_back(item["id"]);
    } else {
      kept.push_back(item["path"]);
    }
  }
  ASSERT_GE(ids.size(), 6u);
  const std::uint64_t size_before = df_total("Size");
  const std::uint64_t reclaimable = df_total("Reclaimable");

  const Json outcome = h.ok("remove_docker_items", {{"itemIds", ids}});

  EXPECT_EQ(outcome["failedCount"], 0u) << outcome.dump(1);
  ASSERT_EQ(outcome["records"].size(), ids.size());
  for (const Json& record : outcome["records"]) {
    EXPECT_EQ(record["success"], true) << record.dump();
    EXPECT_EQ(record["category"], "docker");
    EXPECT_FALSE(record.contains("trashPath"));  // deleted for good
    EXPECT_TRUE(record.contains("freedBytes"));
  }
  // Each record's share is Docker's usage before minus after it, so the
  // shares add up to the whole fall, give or take Docker's rounding.
  const std::uint64_t size_after = df_total("Size");
  const std::uint64_t freed = outcome["reclaimedBytes"];
  EXPECT_NEAR(static_cast<double>(freed), static_cast<double>(size_before - size_after),
              4096.0 * static_cast<double>(ids.size()));
  // Docker also calls an image reclaimable when only stopped containers use
  // it (qb/app); Quillbay keeps those, so some of Docker's reclaimable stays.
  EXPECT_GT(reclaimable, freed);
  EXPECT_GT(df_total("Reclaimable"), 0u);
  // What was not eligible is all still there; what was is gone.
  const Json after = h.items();
  for (const Json& item : after) {
    EXPECT_NE(std::ranges::find(kept, item["path"].get<std::string>()), kept.end()) << item.dump();
  }
  EXPECT_EQ(after.size(), kept.size());
  EXPECT_TRUE(object_exists("container", "qb-running"));
  EXPECT_FALSE(object_exists("container", "qb-stopped"));
  EXPECT_FALSE(object_exists("volume", "qb-orphan"));
  EXPECT_FALSE(object_exists("image", "qb/spare"));

  // Every removal is in the history, newest first.
  const Json history = h.ok("get_reclaim_history");
  ASSERT_EQ(history.size(), ids.size());
  EXPECT_EQ(history[0]["category"], "docker");
}

// An image of its own on top of qb/base, so it shares everything but one
// small layer.
void build_image(const std::string& tag) {
  TempDir context;
  write_file(context / "Dockerfile", "FROM qb/base\nCOPY marker /marker\n");
  write_file(context / "marker", tag);
  docker({"build", "-q", "-t", tag, context.path()});
}

const Json& only_record(const Json& outcome) {
  EXPECT_EQ(outcome["records"].size(), 1u) << outcome.dump();
  return outcome["records"][0];
}

TEST(DockerDaemon, AnImageAContainerStartedUsingAfterTheListIsRefusedAndStays) {
  DockerHarness h;
  build_image("qb/late");
  const Json listed = h.items();
  const Json* late = find_item(listed, "docker-image", "qb/late:latest");
  ASSERT_NE(late, nullptr);
  ASSERT_EQ((*late)["eligible"], true);
  const Json id = (*late)["id"];

  docker({"create", "--network", "none", "--name", "qb-late-user", "qb/late", "/bin/busybox", "true"});
  const Json outcome = h.ok("remove_docker_items", {{"itemIds", Json::array({id})}});

  EXPECT_EQ(outcome["failedCount"], 1u);
  EXPECT_EQ(outcome["reclaimedBytes"], 0u);
  EXPECT_EQ(only_record(outcome)["success"], false);
  EXPECT_EQ(only_record(outcome)["error"], "In use by 1 container.");
  EXPECT_TRUE(object_exists("image", "qb/late"));
  // The refusal is history too.
  EXPECT_EQ(h.ok("get_reclaim_history")[0]["success"], false);
}

TEST(DockerDaemon, DockersOwnRefusalBecomesTheRecordsError) {
  DockerHarness h;
  // Unused, but known by two names: Docker removes it by id only when forced.
  build_image("qb/twin");
  docker({"tag", "qb/twin", "qb/twin-alias"});
  const Json listed = h.items();
  const Json* twin = find_item(listed, "docker-image", "qb/twin");
  ASSERT_NE(twin, nullptr);
  ASSERT_EQ((*twin)["eligible"], true);

  const Json outcome = h.ok("remove_docker_items", {{"itemIds", Json::array({(*twin)["id"]})}});

  EXPECT_EQ(only_record(outcome)["success"], false);
  EXPECT_NE(only_record(outcome)["error"].get<std::string>().find("must be forced"), std::string::npos)
      << outcome.dump();
  EXPECT_TRUE(object_exists("image", "qb/twin"));
}

TEST(DockerDaemon, AnIdNotInTheLastListIsRefusedBeforeAnythingRuns) {
  DockerHarness h;
  h.items();
  EXPECT_EQ(h.error("remove_docker_items", {{"itemIds", Json::array({"0123456789abcdef"})}}),
            "Some selected Docker items are no longer in the list. Refresh it and try again.");
  EXPECT_EQ(h.error("remove_docker_items", {{"itemIds", Json::array()}}), "Nothing selected.");
  EXPECT_TRUE(h.ok("get_reclaim_history").empty());
}

TEST(DockerDaemon, NotRunningAndPermissionDeniedAreToldApart) {
  // A socket nobody listens on: the daemon is down, which is no error.
  {
    DockerHarness h;
    auto real = std::move(h.processes.respond);
    h.processes.respond = [&real](std::vector<std::string> argv) {
      if (argv.size() > 1 && argv[1] != "--version") {
        argv.insert(argv.begin() + 1, {"-H", "unix:///tmp/quillbay-no-such-docker.sock"});
      }
      return real(argv);
    };
    const Json down = h.ok("get_docker_items");
    EXPECT_EQ(down["installed"], true);
    EXPECT_EQ(down["running"], false);
    EXPECT_TRUE(down["items"].empty());
    EXPECT_FALSE(down.contains("error")) << down.dump();
  }
  // The daemon's socket refuses an ordinary user.
  const std::string answer = run_unprivileged([] {
    platform::LinuxProcessRunner runner;
    const auto inventory = scanners::docker::docker_items_with_tool(runner, docker_client(), 60s);
    return scanners::docker::to_json(inventory).value().dump();
  });
  const Json denied = Json::parse(answer);
  EXPECT_EQ(denied["running"], false);
  EXPECT_EQ(denied["items"], Json::array());
  EXPECT_EQ(denied["error"], std::string(scanners::docker::kDockerPermissionDenied));
}

}  // namespace
}  // namespace quillbay::testing
