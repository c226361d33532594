/*
 * Tests Docker removal against SimulatedDocker, a ProcessRunner that keeps objects in maps,
 * answers the usage, listing, rm and prune commands the code issues, and keeps every argv it
 * receives. The tests check the command built for each kind. They check that freed bytes equal the
 * fall in reported usage. They check that an object changed since the list, or one Docker refuses,
 * stays with its reason, and that no removal is attempted when Docker does not answer.
 */
#include "reclaim/docker_removal.h"

#include <map>

#include <gtest/gtest.h>

#include "domain/item_id.h"
#include "scanners/docker_items.h"

namespace quillbay::reclaim {
namespace {

using Argv = std::vector<std::string>;
using domain::ScanItem;
using platform::ProcessResult;
namespace docker = scanners::docker;

// Builds a result for a process that exited normally with the given status and output.
ProcessResult exits(int status, std::string out, std::string err = "") {
  return {.exit_status = status, .exited = true, .standard_output = std::move(out), .standard_error = std::move(err)};
}

// A Docker that holds a few objects, lists them as `docker system df -v`
// does, reports their total as `docker system df` does, and removes them
// (or refuses to) when asked. Every command run is kept in `runs`.
class SimulatedDocker final : public platform::ProcessRunner {
 public:
  struct Object {
    std::string row;          // its JSON row in the listing
    // The simulated usage total sums these values, so removing the object lowers usage by exactly
    // this much.
    std::uint64_t bytes = 0;  // what Docker's usage falls by when it goes
    // Empty means Docker removes it. Otherwise rm exits 1 with this text, and a prune keeps the
    // record.
    std::string refusal;      // Docker's error when it will not remove it
  };
  // Each map is keyed by the id or name that the rm or prune command carries.
  std::map<std::string, Object> images, containers, volumes, cache;
  // Run just before the listing that re-checks an object: something that
  // happens meanwhile.
  std::function<void()> before_listing;
  // Every argv received, in order, so a test can assert that a command was never issued.
  std::vector<Argv> runs;

  std::expected<ProcessResult, std::string> run(const Argv& argv, std::chrono::milliseconds) override {
    runs.push_back(argv);
    // argv[0] is skipped, so the commands match whatever tool name the run was given.
    const Argv rest(argv.begin() + 1, argv.end());
    if (rest == Argv{"system", "df", "--format", "{{json .}}"}) return usage();
    if (rest == Argv{"system", "df", "-v", "--format", "{{json .}}"}) {
      // Exchanging with nullptr runs the hook once, just before the first re-check listing.
      if (before_listing) std::exchange(before_listing, nullptr)();
      return listing();
    }
    if (rest.size() == 3 && rest[1] == "rm")
      return remove(rest[0] == "image" ? images : rest[0] == "container" ? containers : volumes, rest[2]);
    // A prune is recognised by its five arguments and the "id=" filter; the id follows those three
    // characters.
    if (rest.size() == 5 && rest[0] == "builder" && rest[4].starts_with("id=")) return prune(rest[4].substr(3));
    // An error here makes any unforeseen command fail through the runner, as if docker could not
    // be run.
    return std::unexpected("unexpected command");
  }

 private:
  // Reports one row whose size is the sum of every object still held, in bytes.
  ProcessResult usage() const {
    std::uint64_t total = 0;
    for (const auto* objects : {&images, &containers, &volumes, &cache}) {
      for (const auto& [id, object] : *objects) total += object.bytes;
    }
    return exits(0, R"({"Type":"Images","TotalCount":"1","Active":"0","Size":")" + std::to_string(total) +
                        R"(B","Reclaimable":"0B"})" + "\n");
  }

  // Joins the objects' rows with commas into one JSON array.
  static std::string rows(const std::map<std::string, Object>& objects) {
    std::string text;
    for (const auto& [id, object] : objects) text += (text.empty() ? "" : ",") + object.row;
    return "[" + text + "]";
  }

  ProcessResult listing() const {
    return exits(0, R"({"Images":)" + rows(images) + R"(,"Containers":)" + rows(containers) + R"(,"Volumes":)" +
                        rows(volumes) + R"(,"BuildCache":)" + rows(cache) + "}\n");
  }

  static ProcessResult remove(std::map<std::string, Object>& objects, const std::string& id) {
    const auto found = objects.find(id);
    // An unknown id fails with Docker-style stderr, not a runner error.
    if (found == objects.end()) return exits(1, "", "Error: No such object: " + id + "\n");
    if (!found->second.refusal.empty()) return exits(1, "", found->second.refusal + "\n");
    objects.erase(found);
    // A successful rm prints the id and erases the object, so later listings no longer show it.
    return exits(0, id + "\n");
  }

  // A prune that keeps a record it cannot drop still succeeds, naming nothing.
  ProcessResult prune(const std::string& id) {
    const auto found = cache.find(id);
    // A missing or refused record still exits 0 and names nothing, which is the case remove turns
    // into "Docker kept it.".
    if (found == cache.end() || !found->second.refusal.empty()) return exits(0, "Total:\t0B\n");
    cache.erase(found);
    // The removed id appears in the output, which is what remove looks for to confirm that the
    // prune matched.
    return exits(0, "ID\t\t\t\t\t\tRECLAIMABLE\tSIZE\tLAST ACCESSED\n" + id + "\ttrue\t1kB\t\n");
  }
};

// Builds an eligible Docker item whose path and id come from the same helpers the code uses; its
// size of 1 plays no part in what is freed.
ScanItem item_of(std::string_view kind, const std::string& object_id) {
  ScanItem item;
  item.category = domain::ScanCategory::Docker;
  item.kind = std::string(kind);
  item.path = docker::object_path(kind, object_id);
  item.id = domain::item_id(item.category, item.path);
  item.name = object_id;
  item.size_bytes = 1;
  item.eligible = true;
  item.cleanup_supported = true;
  return item;
}

TEST(DockerRemoval, EachKindIsRemovedByDockersOwnCommandWithoutForcingIt) {
  struct Case {
    std::string_view kind;
    std::string object;
    Argv argv;
  };
  const Case cases[] = {
      {docker::kImageKind, "sha256:aa", {"docker", "image", "rm", "sha256:aa"}},
      {docker::kContainerKind, "c0ffee", {"docker", "container", "rm", "c0ffee"}},
      {docker::kVolumeKind, "db-data", {"docker", "volume", "rm", "db-data"}},
      // --force only skips the yes/no question; the filter keeps it to one record.
      {docker::kBuildCacheKind, "trj4", {"docker", "builder", "prune", "--force", "--filter", "id=trj4"}},
  };
  // SCOPED_TRACE labels any failure with the kind being checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(docker_removal_argv("docker", item_of(c.kind, c.object)), c.argv);
  }
}

TEST(DockerRemoval, RemovesWhatIsStillFreeAndRecordsWhatDockerUsageFellBy) {
  SimulatedDocker docker;
  docker.images["sha256:aa"] = {
      R"({"ID":"sha256:aa","Repository":"qb/spare","Tag":"1","UniqueSize":"3MB","Containers":"0"})", 3'000'000, ""};
  docker.volumes["scratch"] = {R"({"Name":"scratch","Links":"0","Size":"40kB"})", 40'000, ""};
  docker.cache["trj4"] = {R"({"ID":"trj4","InUse":"false","Size":"1kB"})", 1'000, ""};
  docker.containers["c0ffee"] = {R"({"ID":"c0ffee","Names":"web","State":"exited","Size":"2kB"})", 2'000, ""};

  // Only three of the four objects are asked for; the container is there to show that nothing else
  // is touched.
  const ReclaimOutcome outcome =
      remove_docker_objects({{item_of(docker::kImageKind, "sha256:aa"), item_of(docker::kVolumeKind, "scratch"),
                              item_of(docker::kBuildCacheKind, "trj4")},
                             docker,
                             "docker"});

  ASSERT_EQ(outcome.records.size(), 3u);
  // Each amount equals the object's simulated bytes, because usage is read again after every
  // removal.
  const std::uint64_t freed[] = {3'000'000, 40'000, 1'000};
  for (std::size_t i = 0; i < 3; ++i) {
    const domain::ReclaimRecord& record = outcome.records[i];
    SCOPED_TRACE(record.path);
    EXPECT_TRUE(record.success);
    EXPECT_EQ(record.error, std::nullopt);
    EXPECT_EQ(record.freed_bytes, freed[i]);
    EXPECT_EQ(record.category, domain::ScanCategory::Docker);
    EXPECT_EQ(record.trash_path, std::nullopt);  // deleted, not moved
    // Every record carries the time the run began.
    EXPECT_EQ(record.timestamp_ms, outcome.records[0].timestamp_ms);
  }
  EXPECT_EQ(outcome.records[1].kind, std::string(docker::kVolumeKind));
  // 3000000 + 40000 + 1000 = 3041000.
  EXPECT_EQ(outcome.reclaimed_bytes, 3'041'000u);
  EXPECT_EQ(outcome.failed_count, 0u);
  EXPECT_TRUE(docker.images.empty() && docker.volumes.empty() && docker.cache.empty());
  EXPECT_EQ(docker.containers.size(), 1u);  // not asked for
}

// Four items fail in four different ways: changed after the list, gone, refused by Docker's rm,
// and a prune that kept the record.
TEST(DockerRemoval, WhatChangedSinceTheListOrWhatDockerRefusesStaysAndSaysWhy) {
  SimulatedDocker docker;
  docker.containers["c0ffee"] = {R"({"ID":"c0ffee","Names":"web","State":"exited","Size":"2kB"})", 2'000, ""};
  docker.images["sha256:tw"] = {
      R"({"ID":"sha256:tw","Repository":"qb/twin","Tag":"1","UniqueSize":"1MB","Containers":"0"})", 1'000'000,
      "Error response from daemon: conflict: unable to delete tw (must be forced)"};
  docker.cache["sh4r"] = {R"({"ID":"sh4r","InUse":"false","Size":"1kB"})", 1'000, "kept"};
  // The container is started after the list was shown.
  docker.before_listing = [&docker] {
    // The container is now running in the re-check's listing, so its recorded eligibility no
    // longer holds.
    docker.containers["c0ffee"].row = R"({"ID":"c0ffee","Names":"web","State":"running","Size":"2kB"})";
  };

  const ReclaimOutcome outcome =
      remove_docker_objects({{item_of(docker::kContainerKind, "c0ffee"), item_of(docker::kVolumeKind, "gone-meanwhile"),
                              item_of(docker::kImageKind, "sha256:tw"), item_of(docker::kBuildCacheKind, "sh4r")},
                             docker,
                             "docker"});

  ASSERT_EQ(outcome.records.size(), 4u);
  // The first two come from the re-check, the third is Docker's stderr passed through verbatim,
  // and the fourth comes from a prune that named nothing.
  const std::string errors[] = {
      "Running. Stop it before removing it.",
      "It is no longer in Docker.",
      "Error response from daemon: conflict: unable to delete tw (must be forced)",
      "Docker kept it.",
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(outcome.records[i].path);
    EXPECT_FALSE(outcome.records[i].success);
    EXPECT_EQ(outcome.records[i].error, errors[i]);
    // A failed record is given no freed amount at all, not even 0.
    EXPECT_EQ(outcome.records[i].freed_bytes, std::nullopt);
  }
  EXPECT_EQ(outcome.failed_count, 4u);
  EXPECT_EQ(outcome.reclaimed_bytes, 0u);
  // The re-check stopped the first two before any removal was asked for.
  for (const Argv& argv : docker.runs) {
    EXPECT_NE(argv, (Argv{"docker", "container", "rm", "c0ffee"}));
    EXPECT_NE(argv, (Argv{"docker", "volume", "rm", "gone-meanwhile"}));
  }
  EXPECT_EQ(docker.containers.size(), 1u);
  EXPECT_EQ(docker.images.size(), 1u);
  EXPECT_EQ(docker.cache.size(), 1u);
}

TEST(DockerRemoval, WhenDockerStopsAnsweringNothingIsRemoved) {
  class Stopped final : public platform::ProcessRunner {
   public:
    // Every command, including the listing, exits 1, so the re-check cannot list anything.
    std::expected<ProcessResult, std::string> run(const Argv&, std::chrono::milliseconds) override {
      return exits(1, "", "Cannot connect to the Docker daemon at unix:///run/docker.sock.");
    }
  } stopped;

  const ReclaimOutcome outcome = remove_docker_objects({{item_of(docker::kVolumeKind, "scratch")}, stopped, "docker"});

  ASSERT_EQ(outcome.records.size(), 1u);
  EXPECT_FALSE(outcome.records[0].success);
  // The item fails at the re-check, before any removal command.
  EXPECT_EQ(outcome.records[0].error, "Could not check it with Docker: Docker is not running.");
}

}  // namespace
}  // namespace quillbay::reclaim
