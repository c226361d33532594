// Docker's disk usage, as the `docker` command line reports it.
//
// For information only: nothing here is selected, reclaimed or stored, and
// every call asks Docker afresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records.h"
#include "platform/services.h"

namespace quillbay::scanners::docker {

// The error of a query whose worker ended abnormally.
inline constexpr std::string_view kDockerUnexpectedFailure = "Docker query failed unexpectedly.";
// The error when Docker answered with rows none of which could be read.
inline constexpr std::string_view kDockerUnreadableAnswer = "Docker returned usage data Quillbay could not read.";

// One row of `docker system df`.
struct DockerCategoryUsage {
  std::string label;
  std::uint64_t total_count = 0;
  std::uint64_t active_count = 0;
  std::uint64_t size_bytes = 0;         // 0 when Docker's size text cannot be read
  std::uint64_t reclaimable_bytes = 0;  // likewise

  bool operator==(const DockerCategoryUsage&) const = default;
};

struct DockerUsage {
  bool installed = false;                       // a working `docker` tool was found
  bool running = false;                         // the usage query succeeded and its answer could be read
  std::vector<DockerCategoryUsage> categories;  // Docker's order; empty unless running
  std::optional<std::string> error;             // a message for the user

  bool operator==(const DockerUsage&) const = default;
};

domain::Json to_json(const DockerCategoryUsage& category);
// {"installed", "running", "categories", "error"}; "error" is left out when
// there is none.
domain::Json to_json(const DockerUsage& usage);

struct DockerTimeouts {
  std::chrono::milliseconds probe{5'000};   // for each "docker --version"
  std::chrono::milliseconds query{60'000};  // for "docker system df --format json"
};

// Bytes in a size text as Docker prints it ("2.073GB", "1.08GB (52%)",
// "512MiB"): decimal and binary units from B to TB/TiB, rounded half away
// from zero, saturated to the 64-bit range (a negative size gives 0).
// Nothing when the text is not of that form ("1.5 GB", "512", "2PB").
std::optional<std::uint64_t> parse_docker_size(std::string_view text);

// The rows of `docker system df --format json` output (trimmed of white
// space): a JSON array read as a whole, where one bad element leaves no rows
// at all, or one JSON object per line, where a line that does not read is
// skipped. Counts are JSON unsigned integers or strings of decimal digits.
std::vector<DockerCategoryUsage> read_df_rows(std::string_view trimmed_stdout);

// Finds the `docker` tool (the search path first, then its usual install
// places), asks it for its disk usage and reads the answer. Blocks for as
// long as the processes run, each bounded by `timeouts`. Never fails: every
// problem ends in the returned record. Touches no shared state.
DockerUsage docker_usage(platform::ProcessRunner& runner, DockerTimeouts timeouts = {});

// A count member of Docker's JSON: Docker writes counts as strings of
// digits ("6"), Podman as numbers. Nothing when absent or of another form.
std::optional<std::uint64_t> read_docker_count(const domain::Json& object, const char* name);

// The first `docker` tool that answers "--version" (the search path first,
// then its usual install places), or nothing.
std::optional<std::string> find_docker_tool(platform::ProcessRunner& runner, std::chrono::milliseconds timeout);

// Whether the tool's error says the daemon is not running: no error for
// the user, who is told only that Docker is not running.
bool says_daemon_down(std::string_view message);

// The answer when the query's worker ended abnormally: not installed, not
// running, no categories, kDockerUnexpectedFailure.
DockerUsage docker_failure_usage();

}  // namespace quillbay::scanners::docker
