// Docker's objects as items: images, containers, volumes and build cache
// records, each with the bytes removing it would free, a safety level and,
// when Docker still uses it, the reason it may not be removed.
//
// Nothing of it is stored: every call asks Docker afresh, and removal
// checks each object again just before it goes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records.h"
#include "platform/services.h"

namespace quillbay::scanners::docker {

// The kinds of Docker items, as ScanItem::kind.
inline constexpr std::string_view kImageKind = "docker-image";
inline constexpr std::string_view kContainerKind = "docker-container";
inline constexpr std::string_view kBuildCacheKind = "docker-build-cache";
inline constexpr std::string_view kVolumeKind = "docker-volume";
inline constexpr std::array<std::string_view, 4> kItemKinds = {kImageKind, kContainerKind, kVolumeKind,
                                                               kBuildCacheKind};

// The user may not talk to the daemon (the socket refused them).
inline constexpr std::string_view kDockerPermissionDenied =
    "Quillbay may not use Docker: permission to reach the Docker service was denied. Add your account to the "
    "\"docker\" group and sign in again.";
inline constexpr std::string_view kDockerUnreadableInventory = "Docker returned a list Quillbay could not read.";

struct DockerInventory {
  bool installed = false;               // a working `docker` tool was found
  bool running = false;                 // the daemon answered and its answer could be read
  std::vector<domain::ScanItem> items;  // largest first; empty unless running
  std::optional<std::string> error;     // a message for the user

  bool operator==(const DockerInventory&) const = default;
};

// {"installed", "running", "items", "error"}; "error" is left out when
// there is none. Fails only when an item's text is not valid UTF-8.
[[nodiscard]] std::expected<domain::Json, std::string> to_json(const DockerInventory& inventory);

// What `docker container inspect` adds to the listing: the full id of the
// image a container was made from and its times.
struct ContainerTimes {
  std::string id;
  std::string image_id;
  std::optional<std::uint64_t> created_ms;
  std::optional<std::uint64_t> started_ms;
  std::optional<std::uint64_t> finished_ms;
};

// A time as Docker writes it: "2026-12-17 02:20:26 +0000 UTC" (listings)
// or "2026-12-17T02:20:28.989723118Z" / "...+02:00" (inspect), as
// milliseconds since the epoch. Nothing for other texts and for times
// before the epoch (Docker's "0001-01-01T00:00:00Z" means never).
std::optional<std::uint64_t> parse_docker_time(std::string_view text);

// The lines of `docker container inspect --format` with kInspectFormat;
// a line that does not read is skipped.
inline constexpr std::string_view kInspectFormat =
    "{{.ID}} {{.Image}} {{.Created}} {{.State.StartedAt}} {{.State.FinishedAt}}";
std::vector<ContainerTimes> read_container_times(std::string_view output);

// The ids of the containers in the answer of `docker system df -v --format
// '{{json .}}'`; nothing when it does not read.
std::vector<std::string> read_container_ids(std::string_view df_output);

// The items in the answer of `docker system df -v --format '{{json .}}'`,
// with last-use times from `containers`, largest first; nothing when the
// answer is not one JSON object. Every member is read defensively: counts
// and sizes may be strings or numbers, and a member that cannot be read
// leaves the object out of reach of removal rather than guessing.
std::optional<std::vector<domain::ScanItem>> read_docker_items(std::string_view df_output,
                                                               const std::vector<ContainerTimes>& containers);

// The stable text naming an object, such as "docker:image/sha256:…"; the
// item's path.
std::string object_path(std::string_view kind, std::string_view object_id);

struct DockerItemTimeouts {
  std::chrono::milliseconds probe{5'000};
  std::chrono::milliseconds query{60'000};
};

// Finds the `docker` tool, lists its objects and reads the answer. Blocks
// for as long as the processes run, each bounded by `timeouts`. Never
// fails: every problem ends in the returned record.
DockerInventory docker_items(platform::ProcessRunner& runner, DockerItemTimeouts timeouts = {});

// The same with a tool already found.
DockerInventory docker_items_with_tool(platform::ProcessRunner& runner, const std::string& tool,
                                       std::chrono::milliseconds timeout);

// The error of a failed docker run as the user reads it: nothing when the
// daemon is down, kDockerPermissionDenied when the socket refused the user,
// else "Docker error: " and Docker's own words.
std::optional<std::string> docker_failure_message(std::string_view standard_error);

}  // namespace quillbay::scanners::docker
