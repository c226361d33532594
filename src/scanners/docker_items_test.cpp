/*
 * Checks the Docker item reader against a fixed `docker system df -v` listing and the calls around
 * it. read_docker_items turns the listing into ScanItems, and each one's kind, name, safety,
 * eligibility, in-use reason, size and last-use time is compared with a table. parse_docker_time,
 * read_container_times and docker_failure_message are each tested on their own texts. docker_items
 * is driven through a FakeRunner that answers the `--version` probe, the listing and the inspect
 * call from a map, so the whole path runs without a Docker daemon.
 */
#include "scanners/docker_items.h"

#include <map>

#include <gtest/gtest.h>

#include "domain/item_id.h"

namespace quillbay::scanners::docker {
namespace {

using domain::SafetyLevel;
using domain::ScanItem;
using platform::ProcessResult;
using Argv = std::vector<std::string>;

// 2026-12-17 02:20:26 UTC in milliseconds.
constexpr std::uint64_t kCreated = 1797474026000;

// An answer of `docker system df -v --format '{{json .}}'` as Docker 20.10
// writes it (every count and flag a string), one object of each case.
constexpr std::string_view kListing = R"({
 "Images": [
  {"Containers":"1","CreatedAt":"2026-12-17 02:20:26 +0000 UTC","ID":"sha256:ab1d0d4076514730a33a4802ba26b5c2be76d013be380a61ba4cb73e5254f707","Repository":"qb/stopped-only","Tag":"latest","UniqueSize":"4B","SharedSize":"1.982MB"},
  {"Containers":"0","CreatedAt":"2026-12-17 02:20:24 +0000 UTC","ID":"sha256:66b00b02dd6696af57fb7572bf65bfbe27f8554e4bb69eeecf66149861fc7be3","Repository":"<none>","Tag":"<none>","UniqueSize":"2.5kB"},
  {"Containers":"0","CreatedAt":"2026-12-17 02:20:24 +0000 UTC","ID":"sha256:0f0f","Repository":"qb/unused","Tag":"1.0","UniqueSize":"3MB"},
  {"Containers":"0","CreatedAt":"2026-12-17 02:20:24 +0000 UTC","ID":"sha256:0f0f","Repository":"qb/unused","Tag":"latest","UniqueSize":"3MB"},
  {"Containers":"2","CreatedAt":"2026-12-17 02:20:22 +0000 UTC","ID":"sha256:304c","Repository":"qb/base","Tag":"latest","UniqueSize":"0B"},
  {"Containers":"N/A","ID":"sha256:dead","Repository":"qb/unknown","Tag":"latest","UniqueSize":"1MB"}
 ],
 "Containers": [
  {"CreatedAt":"2026-12-17 02:20:29 +0000 UTC","ID":"a492","Image":"qb/base","Names":"web","Size":"0B","State":"running"},
  {"CreatedAt":"2026-12-17 02:20:27 +0000 UTC","ID":"b16e","Image":"qb/stopped-only","Names":"finished","Size":"12kB","State":"exited"},
  {"CreatedAt":"2026-12-17 02:20:27 +0000 UTC","ID":"c0c0","Image":"qb/base","Names":"held","Size":"1kB","State":"paused"}
 ],
 "Volumes": [
  {"Links":"1","Name":"db-data","Size":"102.4kB"},
  {"Links":0,"Name":"scratch","Size":"0B"}
 ],
 "BuildCache": [
  {"CacheType":"regular","CreatedAt":"2026-12-17 02:20:38.882573109 +0000 UTC","Description":"fileop target","ID":"trj4","InUse":"false","LastUsedAt":"2026-12-17 02:20:39.163001724 +0000 UTC","Size":"1.98MB"},
  {"CacheType":"source.local","ID":"r0ss","InUse":true,"Size":"85B"},
  {"CacheType":"regular","ID":"sh4r","InUse":"false","Shared":"true","Size":"2kB"}
 ]
})";

// Throws instead of returning the end iterator, so a missing path fails the test with its name
// rather than dereferencing past the vector.
const ScanItem& item_at(const std::vector<ScanItem>& items, std::string_view path) {
  const auto found = std::ranges::find(items, path, &ScanItem::path);
  if (found == items.end()) throw std::runtime_error("no item " + std::string(path));
  return *found;
}

// Every test that calls this may assume the listing parsed, because a parse failure throws before
// any item is looked at.
std::vector<ScanItem> listed(const std::vector<ContainerTimes>& containers = {}) {
  auto items = read_docker_items(kListing, containers);
  if (!items) throw std::runtime_error("the listing did not read");
  return *items;
}

// The table pins the rules the listing shows. An unused untagged image is SafeToRegenerate and a
// tagged one is ReviewRecommended. An image or volume with containers is held back, with the count
// in the reason. An "N/A" count holds the image back as unknown. Volumes are HighRisk and eligible
// only with no links. Build cache that is in use or shared is held back.
TEST(DockerItems, EachObjectGetsItsSafetyEligibilityAndReason) {
  struct Case {
    std::string_view path;
    std::string_view kind;
    std::string_view name;
    SafetyLevel safety;
    bool eligible;
    std::optional<std::string> reason;
    std::uint64_t size;
  };
  // The two rows with id sha256:0f0f become one item whose name joins both tags with ", ". The
  // reason says "1 container" in the singular and "2 containers" in the plural. Sizes use decimal
  // units: "2.5kB" gives 2500 and "102.4kB" gives 102400.
  const Case cases[] = {
      {"docker:image/sha256:66b00b02dd6696af57fb7572bf65bfbe27f8554e4bb69eeecf66149861fc7be3", kImageKind,
       "Untagged image 66b00b02dd66", SafetyLevel::SafeToRegenerate, true, std::nullopt, 2500},
      {"docker:image/sha256:0f0f", kImageKind, "qb/unused:1.0, qb/unused:latest", SafetyLevel::ReviewRecommended, true,
       std::nullopt, 3'000'000},
      {"docker:image/sha256:ab1d0d4076514730a33a4802ba26b5c2be76d013be380a61ba4cb73e5254f707", kImageKind,
       "qb/stopped-only:latest", SafetyLevel::ReviewRecommended, false, "In use by 1 container.", 4},
      {"docker:image/sha256:304c", kImageKind, "qb/base:latest", SafetyLevel::ReviewRecommended, false,
       "In use by 2 containers.", 0},
      {"docker:image/sha256:dead", kImageKind, "qb/unknown:latest", SafetyLevel::ReviewRecommended, false,
       "Docker did not say whether a container uses it.", 1'000'000},
      {"docker:container/b16e", kContainerKind, "finished", SafetyLevel::ReviewRecommended, true, std::nullopt, 12'000},
      {"docker:container/a492", kContainerKind, "web", SafetyLevel::ReviewRecommended, false,
       "Running. Stop it before removing it.", 0},
      {"docker:container/c0c0", kContainerKind, "held", SafetyLevel::ReviewRecommended, false,
       "Docker reports it as paused.", 1000},
      {"docker:volume/db-data", kVolumeKind, "db-data", SafetyLevel::HighRisk, false, "In use by 1 container.",
       102'400},
      {"docker:volume/scratch", kVolumeKind, "scratch", SafetyLevel::HighRisk, true, std::nullopt, 0},
      {"docker:build-cache/trj4", kBuildCacheKind, "fileop target", SafetyLevel::SafeToRegenerate, true, std::nullopt,
       1'980'000},
      {"docker:build-cache/r0ss", kBuildCacheKind, "source.local", SafetyLevel::SafeToRegenerate, false,
       "In use by a build.", 85},
      {"docker:build-cache/sh4r", kBuildCacheKind, "regular", SafetyLevel::SafeToRegenerate, false,
       "Shared with an image: Docker keeps it as long as that image exists.", 2000},
  };
  // The listing has 14 rows, but the two tags of one image merge, so 13 items must come back,
  // matching the 13 cases.
  const auto items = listed();
  EXPECT_EQ(items.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ScanItem& item = item_at(items, c.path);
    EXPECT_EQ(item.kind, std::string(c.kind));
    EXPECT_EQ(item.name, c.name);
    EXPECT_EQ(item.category, domain::ScanCategory::Docker);
    // The id is expected to be domain::item_id of the Docker category and the path, so one object
    // keeps the same id across scans.
    EXPECT_EQ(item.id, domain::item_id(domain::ScanCategory::Docker, c.path));
    EXPECT_EQ(item.safety, c.safety);
    EXPECT_EQ(item.eligible, c.eligible);
    EXPECT_EQ(item.in_use_reason, c.reason);
    EXPECT_EQ(item.size_bytes, c.size);
    EXPECT_TRUE(item.cleanup_supported);
    EXPECT_FALSE(item.explanation.empty());
  }
}

// Sorted by greater means sizes never increase along the vector. Equal sizes, such as the two
// 0-byte items, may come in either order.
TEST(DockerItems, LargestFirst) {
  const auto items = listed();
  EXPECT_TRUE(std::ranges::is_sorted(items, std::ranges::greater{}, &ScanItem::size_bytes));
}

TEST(DockerItems, LastUseIsTheNewestUseByAContainerElseCreation) {
  // The container starts one minute after kCreated and finishes two minutes after it.
  constexpr std::uint64_t kStarted = kCreated + 60'000, kFinished = kCreated + 120'000;
  // b16e has a finish time, so it is stopped. a492 has none, which is how a running container is
  // given.
  const std::vector<ContainerTimes> containers = {
      {"b16e", "sha256:ab1d0d4076514730a33a4802ba26b5c2be76d013be380a61ba4cb73e5254f707", kCreated, kStarted,
       kFinished},
      {"a492", "sha256:304c", kCreated, kStarted, std::nullopt},
  };
  // c0c0 has no inspect entry, so its listing CreatedAt, one second after kCreated, is used. The
  // image ab1d… takes kFinished because that is the newest time of its only container, b16e.
  const auto items = listed(containers);
  // A stopped container: when it finished; a running one: when it started.
  EXPECT_EQ(item_at(items, "docker:container/b16e").last_modified_ms, kFinished);
  EXPECT_EQ(item_at(items, "docker:container/a492").last_modified_ms, kStarted);
  // Without inspect times a container falls back on its creation.
  EXPECT_EQ(item_at(items, "docker:container/c0c0").last_modified_ms, kCreated + 1000);
  // An image: the newest use by any container, else its creation.
  EXPECT_EQ(item_at(items, "docker:image/sha256:ab1d0d4076514730a33a4802ba26b5c2be76d013be380a61ba4cb73e5254f707")
                .last_modified_ms,
            kFinished);
  // 0f0f has no container, so its listing CreatedAt, two seconds before kCreated, is used. The
  // cache record trj4 takes its LastUsedAt, 13.163 seconds after kCreated, with the nanoseconds
  // cut to milliseconds.
  EXPECT_EQ(item_at(items, "docker:image/sha256:0f0f").last_modified_ms, kCreated - 2000);
  // A cache record: its last use.
  EXPECT_EQ(item_at(items, "docker:build-cache/trj4").last_modified_ms, kCreated + 13'163);
  // Volume rows carry no time in the listing, so a volume has no last-use time at all.
  EXPECT_EQ(item_at(items, "docker:volume/scratch").last_modified_ms, std::nullopt);
}

// Each text fails as a whole because it is not exactly one JSON object: empty text, a top-level
// array, non-JSON, a truncated object and two objects in a row.
TEST(DockerItems, UnreadableAnswersGiveNothingAndOddObjectsAreSkipped) {
  for (const std::string_view text : {"", "[]", "not json", R"({"Images": [)", "{} {}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_docker_items(text, {}), std::nullopt);
  }
  // Arrays of the wrong type, rows that are no objects and objects without
  // an id are left out; the rest still reads.
  const auto items = read_docker_items(
      R"({"Images":"none","Containers":[1,"x",{"Names":"no id"}],"Volumes":[{"Name":"v","Links":"0","Size":7}],"BuildCache":null})",
      {});
  // The string "none" for Images and null for BuildCache are skipped as if absent. In Containers,
  // 1 and "x" are not objects and the third row has no ID. Only the volume is left, and its Links
  // given as the string "0" still counts as unused.
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().path, "docker:volume/v");
  EXPECT_EQ(items->front().size_bytes, 7u);  // a number is taken as bytes
  EXPECT_TRUE(items->front().eligible);
}

// A fraction is cut to milliseconds, so .989723118 gives 989 and .5 gives 500. An offset is taken
// off the local time: +02:00 moves four o'clock back to two. The epoch itself reads as 0, while
// invalid days or hours, a missing zone and an empty fraction give nothing.
TEST(DockerTime, ReadsTheFormsDockerWrites) {
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"2026-12-17 02:20:26 +0000 UTC", kCreated},
      {"2026-12-17T02:20:26Z", kCreated},
      {"2026-12-17T02:20:26.989723118Z", kCreated + 989},
      {"2026-12-17 02:20:26.5 +0000 UTC", kCreated + 500},
      {"2026-12-17T04:20:26+02:00", kCreated},
      {"2026-12-16 21:20:26 -0500 EST", kCreated},
      {"1970-01-01T00:00:00Z", 0},
      {"0001-01-01T00:00:00Z", std::nullopt},  // Docker's "never"
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2026-12-17T25:00:00Z", std::nullopt},
      {"2026-12-17T02:20:26", std::nullopt},  // no zone
      {"2026-12-17T02:20:26.Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_docker_time(text), expected);
  }
}

// The broken line and the blank line are dropped, so the two good lines sit at indexes 0 and 1.
// The zero finish time, Docker's never, becomes nothing, and a start one second after kCreated
// gives kCreated + 1000.
TEST(DockerInspect, ReadsOneContainerPerLine) {
  const auto containers = read_container_times(
      "a492 sha256:304c 2026-12-17T02:20:26Z 2026-12-17T02:20:27Z 0001-01-01T00:00:00Z\n"
      "broken line\n"
      "\n"
      "b16e sha256:ab1d 2026-12-17T02:20:26Z 2026-12-17T02:20:27Z 2026-12-17T02:20:28Z\n");
  ASSERT_EQ(containers.size(), 2u);
  EXPECT_EQ(containers[0].id, "a492");
  EXPECT_EQ(containers[0].image_id, "sha256:304c");
  EXPECT_EQ(containers[0].started_ms, kCreated + 1000);
  EXPECT_EQ(containers[0].finished_ms, std::nullopt);
  EXPECT_EQ(containers[1].finished_ms, kCreated + 2000);
}

// A daemon that is down is not reported as an error. A permission refusal maps to the fixed
// constant. Any other text is trimmed and prefixed with "Docker error: ", and empty stderr gets a
// fixed fallback wording.
TEST(DockerFailure, TellsTheUserWhatStoppedTheList) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n",
       std::nullopt},
      {"Got permission denied while trying to connect to the Docker daemon socket at unix:///var/run/docker.sock: "
       "connect: permission denied",
       std::string(kDockerPermissionDenied)},
      {"  unknown flag: --format\n", "Docker error: unknown flag: --format"},
      {"", "Docker error: the docker tool failed without saying why."},
  };
  for (const auto& [error, expected] : cases) {
    SCOPED_TRACE(error);
    EXPECT_EQ(docker_failure_message(error), expected);
  }
}

// Answers each argument vector from a table; anything else cannot start.
class FakeRunner final : public platform::ProcessRunner {
 public:
  // The key is the whole argument vector, so the code under test must build each command exactly,
  // including argument order.
  std::map<Argv, ProcessResult> answers;
  // The timeout is ignored. A vector missing from the map fails as a process that could not start.
  std::expected<ProcessResult, std::string> run(const Argv& argv, std::chrono::milliseconds) override {
    const auto found = answers.find(argv);
    if (found == answers.end()) return std::unexpected("No such file or directory");
    return found->second;
  }
};

// A process that exited normally with the given status and output.
ProcessResult exits(int status, std::string out, std::string err = "") {
  return {.exit_status = status, .exited = true, .standard_output = std::move(out), .standard_error = std::move(err)};
}

// The inspect command lists the container ids in listing order after kInspectFormat. Any other
// order misses the map and the inspect call fails.
TEST(DockerInventory, AsksDockerOnceForTheListAndOnceForContainerTimes) {
  FakeRunner runner;
  runner.answers[{"docker", "--version"}] = exits(0, "Docker version 20.10.24\n");
  runner.answers[{"docker", "system", "df", "-v", "--format", "{{json .}}"}] = exits(0, std::string(kListing));
  runner.answers[{"docker", "container", "inspect", "--format", std::string(kInspectFormat), "a492", "b16e", "c0c0"}] =
      exits(0,
            "b16e sha256:ab1d 2026-12-17T02:20:26Z 2026-12-17T02:20:27Z "
            "2026-12-17T02:21:26Z\n");
  const DockerInventory inventory = docker_items(runner);
  EXPECT_TRUE(inventory.installed);
  EXPECT_TRUE(inventory.running);
  EXPECT_EQ(inventory.error, std::nullopt);
  // Only b16e is answered by inspect. Its finish time, one minute after kCreated, replaces the
  // listing time, and the other containers keep their listing times.
  EXPECT_EQ(inventory.items.size(), 13u);
  EXPECT_EQ(item_at(inventory.items, "docker:container/b16e").last_modified_ms, kCreated + 60'000);
  const auto json = to_json(inventory);
  ASSERT_TRUE(json.has_value());
  // The error member is left out entirely when there is no error, rather than written as null.
  EXPECT_FALSE(json->contains("error"));
  EXPECT_EQ((*json)["items"].size(), 13u);
  // The JSON form uses the lower-case category "docker" and camelCase names such as "inUseReason".
  const auto& web = *std::ranges::find((*json)["items"], domain::Json("docker:container/a492"),
                                       [](const domain::Json& item) { return item["path"]; });
  EXPECT_EQ(web["category"], "docker");
  EXPECT_EQ(web["kind"], "docker-container");
  EXPECT_EQ(web["inUseReason"], "Running. Stop it before removing it.");
}

// In every failure case running is false and items is empty. Only a missing tool leaves installed
// false, and a daemon that is down yields no error message.
TEST(DockerInventory, ReportsEachWayTheListCanFail) {
  const Argv listing = {"docker", "system", "df", "-v", "--format", "{{json .}}"};
  struct Case {
    std::string_view name;
    std::optional<ProcessResult> answer;  // nothing: no docker tool at all
    bool installed;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"not installed", std::nullopt, false, std::nullopt},
      {"not running", exits(1, "", "Cannot connect to the Docker daemon at unix:///x.sock."), true, std::nullopt},
      {"permission denied", exits(1, "", "permission denied while trying to connect"), true,
       std::string(kDockerPermissionDenied)},
      {"unreadable", exits(0, "Images: 3\n"), true, std::string(kDockerUnreadableInventory)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    // Without an answer the map is empty, so every probe fails to start, as when no docker tool is
    // installed.
    if (c.answer) {
      runner.answers[{"docker", "--version"}] = exits(0, "Docker version 20.10.24\n");
      runner.answers[listing] = *c.answer;
    }
    // FakeRunner ignores timeouts, so this short probe value does not change the outcome.
    const DockerInventory inventory = docker_items(runner, {.probe = std::chrono::milliseconds(10)});
    EXPECT_EQ(inventory.installed, c.installed);
    EXPECT_FALSE(inventory.running);
    EXPECT_TRUE(inventory.items.empty());
    EXPECT_EQ(inventory.error, c.error);
  }
}

}  // namespace
}  // namespace quillbay::scanners::docker
