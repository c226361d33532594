/*
 * Checks docker_usage, which summarises `docker system df --format '{{json .}}'` per category,
 * together with its parts. parse_docker_size reads Docker's size texts, read_df_rows reads JSON
 * lines or one JSON array, and to_json gives the output form. The FakeRunner records every
 * argument vector and timeout, so the tests check both the result and the exact call sequence.
 * That sequence is a `--version` probe on each candidate path until one exits 0, then one query.
 * row() builds rows with counts passed as raw JSON, so strings, numbers and malformed values can
 * all be tried.
 */
#include "scanners/docker.h"

#include <limits>
#include <map>

#include <gtest/gtest.h>

namespace quillbay::scanners::docker {

// gtest finds PrintTo by argument-dependent lookup in the namespace of DockerUsage, so failed
// comparisons print the JSON dump instead of raw bytes.
inline void PrintTo(const DockerUsage& usage, std::ostream* out) { *out << to_json(usage).dump(); }

namespace {

using namespace std::chrono_literals;
using platform::ProcessResult;
using Answer = std::expected<ProcessResult, std::string>;
using Argv = std::vector<std::string>;

// Sizes too large for 64 bits saturate to this value, while counts beyond it fail their row.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The summary query has no -v, unlike the per-object listing.
const Argv kQuery = {"docker", "system", "df", "--format", "{{json .}}"};

// Answers each argument vector from a table; anything else cannot start.
class FakeRunner final : public platform::ProcessRunner {
 public:
  std::map<Argv, Answer> answers;
  // Every call is appended in order, with its timeout, before the lookup, so calls that fail to
  // start are counted too.
  std::vector<std::pair<Argv, std::chrono::milliseconds>> calls;

  std::expected<ProcessResult, std::string> run(const Argv& argv, std::chrono::milliseconds timeout) override {
    calls.emplace_back(argv, timeout);
    const auto found = answers.find(argv);
    if (found == answers.end()) return std::unexpected("No such file or directory");
    return found->second;
  }
};

// A process that exited on its own with the given status.
ProcessResult exits(int status, std::string out = "", std::string err = "") {
  return {.exit_status = status, .exited = true, .standard_output = out, .standard_error = err};
}

// A process that ended without a normal exit, so its status is -1.
ProcessResult killed(std::string err = "") {
  return {.exit_status = -1, .exited = false, .standard_output = "", .standard_error = err};
}

// A `docker` on the search path whose query gives `query`.
FakeRunner docker_answering(Answer query) {
  // The bare "docker" probe succeeds, so the search stops at the first candidate and the query
  // runs as plain "docker".
  FakeRunner runner;
  runner.answers[{"docker", "--version"}] = exits(0, "Docker version 28.2.2, build e6534b4\n");
  runner.answers[kQuery] = std::move(query);
  return runner;
}

// One row of Docker's answer; counts are given as raw JSON.
std::string row(std::string_view type, std::string_view total, std::string_view active,
                std::string_view size = R"("1kB")", std::string_view reclaimable = R"("0B")") {
  // Values are pasted in unquoted, so callers supply JSON quotes themselves. For example, total
  // "\"six\"" writes "TotalCount":"six", and "-1" writes a bare negative number.
  return std::string(R"({"Active":)") + std::string(active) + R"(,"Reclaimable":)" + std::string(reclaimable) +
         R"(,"Size":)" + std::string(size) + R"(,"TotalCount":)" + std::string(total) + R"(,"Type":")" +
         std::string(type) + R"("})";
}

// "2.631GB" reads as 2,631,000,000 bytes in decimal units. The "(94%)" after "2.498GB" is ignored,
// which gives 2,498,000,000.
constexpr const char* kImagesLine =
    R"j({"Active":"2","Reclaimable":"2.498GB (94%)","Size":"2.631GB","TotalCount":"6","Type":"Images"})j";
const DockerCategoryUsage kImages{"Images", 6, 2, 2'631'000'000, 2'498'000'000};

// Member order follows DockerUsage: installed, running, categories, error.
DockerUsage usage(bool installed, bool running, std::vector<DockerCategoryUsage> categories,
                  std::optional<std::string> error) {
  return {installed, running, std::move(categories), std::move(error)};
}

// Kept as a std::string so it compares directly with the optional error.
const std::string kUnreadable(kDockerUnreadableAnswer);

// A failure to start is prefixed "Could not query Docker: ". Daemon-down wording, and a failure or
// kill with only blank stderr, give no error. Any other stderr is trimmed of Unicode space, has
// bad UTF-8 replaced by U+FFFD, and is prefixed "Docker error: ". Among JSON lines a garbled line
// is dropped, but when nothing reads from non-blank output the answer is reported as unreadable.
TEST(DockerUsage, OutcomeFollowsTheQuerysAnswer) {
  struct Case {
    const char* name;
    Answer query;
    DockerUsage expected;
  };
  const Case cases[] = {
      {"query cannot start", std::unexpected("No such file or directory"),
       usage(true, false, {}, "Could not query Docker: No such file or directory")},
      {"query times out", std::unexpected("the command did not finish within 60 seconds"),
       usage(true, false, {}, "Could not query Docker: the command did not finish within 60 seconds")},
      {"daemon down",
       exits(1, "",
             "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker "
             "daemon running?\n"),
       usage(true, false, {}, std::nullopt)},
      {"daemon down, other wording",
       exits(1, "",
             "error during connect: Get \"http://docker/v1.47/system/df\": Is the docker daemon "
             "running?"),
       usage(true, false, {}, std::nullopt)},
      {"failure without message", exits(1, "", " \n\t"), usage(true, false, {}, std::nullopt)},
      {"killed without message", killed(), usage(true, false, {}, std::nullopt)},
      {"other failure", exits(1, "", "\n permission denied while trying to connect to the Docker daemon socket\n"),
       usage(true, false, {}, "Docker error: permission denied while trying to connect to the Docker daemon socket")},
      {"the daemon words are case-sensitive", exits(1, "", "cannot connect: refused"),
       usage(true, false, {}, "Docker error: cannot connect: refused")},
      {"killed with a message", killed("fatal: out of memory"),
       usage(true, false, {}, "Docker error: fatal: out of memory")},
      {"stderr decoded and trimmed of Unicode space", exits(2, "", "\u00a0bad \xff byte\xc2\u3000\n"),
       usage(true, false, {}, "Docker error: bad \ufffd byte\ufffd")},
      {"success without rows", exits(0, " \r\n\u2028 "), usage(true, true, {}, std::nullopt)},
      {"good line and garbled line", exits(0, std::string(kImagesLine) + "\n{\"Type\": garbled\n"),
       usage(true, true, {kImages}, std::nullopt)},
      {"success ignores warnings on stderr", exits(0, kImagesLine, "WARNING: No swap limit support"),
       usage(true, true, {kImages}, std::nullopt)},
      {"array with a bad element", exits(0, "[" + std::string(kImagesLine) + "," + row("Containers", "-1", "0") + "]"),
       usage(true, false, {}, kUnreadable)},
      {"counts as words", exits(0, row("Images", R"("six")", R"("two")")), usage(true, false, {}, kUnreadable)},
      {"not JSON at all", exits(0, "TYPE TOTAL ACTIVE SIZE\nImages 6 2 2.631GB\n"),
       usage(true, false, {}, kUnreadable)},
  };
  // Exactly two calls are expected per case, the probe and kQuery, so a failed query is never
  // retried.
  for (const Case& c : cases) {
    FakeRunner runner = docker_answering(c.query);
    EXPECT_EQ(docker_usage(runner), c.expected) << c.name;
    ASSERT_EQ(runner.calls.size(), 2u) << c.name;
    EXPECT_EQ(runner.calls[1].first, kQuery) << c.name;
  }
}

// Each later candidate fails in a different way: a non-zero exit, a kill, or no start at all. The
// result must equal a default DockerUsage, so installed is false and no error is given.
TEST(DockerUsage, WithoutAWorkingCandidateDockerIsNotInstalled) {
  FakeRunner runner;  // "docker" is not on the search path at all
  runner.answers[{"/usr/local/bin/docker", "--version"}] = exits(1);
  runner.answers[{"/opt/homebrew/bin/docker", "--version"}] = killed();
  runner.answers[{"/Applications/Docker.app/Contents/Resources/bin/docker", "--version"}] =
      std::unexpected("the command did not finish within 5 seconds");

  EXPECT_EQ(docker_usage(runner), DockerUsage{});

  const std::vector<std::pair<Argv, std::chrono::milliseconds>> expected = {
      {{"docker", "--version"}, 5s},
      {{"/usr/local/bin/docker", "--version"}, 5s},
      {{"/opt/homebrew/bin/docker", "--version"}, 5s},
      {{"/Applications/Docker.app/Contents/Resources/bin/docker", "--version"}, 5s},
  };
  EXPECT_EQ(runner.calls, expected);
}

// The first candidate whose probe exits 0 wins, so the app-bundle path is never probed. The query
// runs with that full path and the default 60 seconds.
TEST(DockerUsage, QueriesTheFirstCandidateThatAnswersItsProbe) {
  FakeRunner runner;
  runner.answers[{"/usr/local/bin/docker", "--version"}] = exits(1, "", "broken install");
  runner.answers[{"/opt/homebrew/bin/docker", "--version"}] = exits(0, "Docker version 27.0.3");
  runner.answers[{"/Applications/Docker.app/Contents/Resources/bin/docker", "--version"}] = exits(0);
  const Argv query = {"/opt/homebrew/bin/docker", "system", "df", "--format", "{{json .}}"};
  runner.answers[query] = exits(0, kImagesLine);

  EXPECT_EQ(docker_usage(runner), usage(true, true, {kImages}, std::nullopt));

  const std::vector<std::pair<Argv, std::chrono::milliseconds>> expected = {
      {{"docker", "--version"}, 5s},
      {{"/usr/local/bin/docker", "--version"}, 5s},
      {{"/opt/homebrew/bin/docker", "--version"}, 5s},
      {query, 60s},
  };
  EXPECT_EQ(runner.calls, expected);
}

// Both timeouts must reach the runner unchanged, the probe value on the first call and the query
// value on the second.
TEST(DockerUsage, WaitsAtMostTheGivenTimeOuts) {
  FakeRunner runner = docker_answering(exits(0, ""));
  EXPECT_TRUE(docker_usage(runner, {.probe = 300ms, .query = 700ms}).running);
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[0].second, 300ms);
  EXPECT_EQ(runner.calls[1].second, 700ms);
}

// The dump keeps insertion order, so members come out as installed, running, categories, then
// error. docker_failure_usage reports installed as false with a fixed message.
TEST(DockerUsage, JsonFormKeepsMemberOrderAndLeavesOutAnAbsentError) {
  EXPECT_EQ(to_json(usage(true, true, {kImages}, std::nullopt)).dump(),
            R"({"installed":true,"running":true,"categories":[{"label":"Images","totalCount":6,)"
            R"("activeCount":2,"sizeBytes":2631000000,"reclaimableBytes":2498000000}]})");
  EXPECT_EQ(to_json(usage(true, false, {}, "Docker error: x")).dump(),
            R"({"installed":true,"running":false,"categories":[],"error":"Docker error: x"})");
  EXPECT_EQ(to_json(docker_failure_usage()).dump(), R"({"installed":false,"running":false,"categories":[],)"
                                                    R"("error":"Docker query failed unexpectedly."})");
}

// kB, MB, GB and TB are decimal units, while the binary forms count in 1024s with "i" in either
// case, so "1.5kib" is 1536. Fractions round half up: "2.5B" gives 3 and "0.49B" gives 0. A
// negative value gives 0 and surrounding Unicode space is trimmed. Text after whitespace is
// ignored, and overflow saturates to kMax. A space before the unit, a missing unit, PB, exponents
// and hex all fail.
TEST(DockerSize, ReadsDockersSizeTexts) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> bytes;
  };
  const Case cases[] = {
      {"9.2kB", 9200},
      {"1.08GB (52%)", 1'080'000'000},
      {"0B", 0},
      {"512MiB", 536'870'912},
      {"1.5kib", 1536},
      {"2.5B", 3},
      {"1.5B", 2},
      {"0.49B", 0},
      {"-5MB", 0},
      {"-2.5B", 0},
      {"+5kB", 5000},
      {"5.kB", 5000},
      {".5kB", 500},
      {"1TB", 1'000'000'000'000},
      {"1TiB", 1'099'511'627'776},
      {"3gib", 3'221'225'472},
      {" \t2.631GB\u00a0", 2'631'000'000},
      {"2.631GB\u2003(94%)", 2'631'000'000},
      {"20000000TB", kMax},
      {"18446744073709551615B", kMax},
      {"1" + std::string(400, '0') + "B", kMax},
      {"0." + std::string(400, '0') + "1GB", 0},
      {"1.5 GB", std::nullopt},
      {"1.5\u00a0GB", std::nullopt},
      {"512", std::nullopt},
      {"GB", std::nullopt},
      {"2PB", std::nullopt},
      {"", std::nullopt},
      {" \u3000 ", std::nullopt},
      {"1.08GB%", std::nullopt},
      {"1e3B", std::nullopt},
      {"0x10B", std::nullopt},
      {"1.2.3GB", std::nullopt},
      {"+-5B", std::nullopt},
      {"-B", std::nullopt},
      {".B", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_docker_size(c.text), c.bytes) << '"' << c.text << '"';
  }
}

// CRLF endings and blank or whitespace-only lines are skipped. "Local Volumes" becomes "Volumes",
// "Build Cache" becomes "Build cache", and "0B (0%)" gives 0.
TEST(DockerRows, ReadsDockersJsonLines) {
  const std::string output =
      std::string(kImagesLine) + "\r\n" +
      R"j({"Active":"1","Reclaimable":"0B (0%)","Size":"12.3MB","TotalCount":"3","Type":"Containers"})j"
      "\n\n  \r\n" +
      R"j({"Active":"0","Reclaimable":"1.2GB (100%)","Size":"1.2GB","TotalCount":"4","Type":"Local Volumes"})j"
      "\n" +
      R"({"Active":"0","Reclaimable":"512MB","Size":"512MB","TotalCount":"17","Type":"Build Cache"})";
  const std::vector<DockerCategoryUsage> expected = {
      kImages,
      {"Containers", 3, 1, 12'300'000, 0},
      {"Volumes", 4, 0, 1'200'000'000, 1'200'000'000},
      {"Build cache", 17, 0, 512'000'000, 512'000'000},
  };
  EXPECT_EQ(read_df_rows(output), expected);
}

// The pretty-printed array form with numeric counts reads too, and the extra "Total" member is
// ignored.
TEST(DockerRows, ReadsAnIndentedArrayWithNumericCounts) {
  const std::string output = R"j([
  {
    "Type": "Images",
    "Total": 3,
    "TotalCount": 3,
    "Active": 1,
    "Size": "1.5GB",
    "Reclaimable": "600MB (40%)"
  },
  {
    "Type": "Local Volumes",
    "TotalCount": 0,
    "Active": 0,
    "Size": "0B",
    "Reclaimable": "0B"
  }
])j";
  const std::vector<DockerCategoryUsage> expected = {
      {"Images", 3, 1, 1'500'000'000, 600'000'000},
      {"Volumes", 0, 0, 0, 0},
  };
  EXPECT_EQ(read_df_rows(output), expected);
}

// Each count, "TotalCount" and "Active" alike, is a JSON unsigned integer or
// a string of ASCII digits within 64 bits; anything else fails the row.
TEST(DockerRows, CountsAreUnsignedIntegersOrDigitStrings) {
  struct Case {
    std::string json;
    std::optional<std::uint64_t> count;
  };
  const Case cases[] = {
      {"6", 6},
      {R"("6")", 6},
      {"0", 0},
      {R"("007")", 7},
      {"18446744073709551615", kMax},
      {R"("18446744073709551615")", kMax},
      {"18446744073709551616", std::nullopt},
      {R"("18446744073709551616")", std::nullopt},
      {"-1", std::nullopt},
      {R"("-1")", std::nullopt},
      {R"("six")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("1.5")", std::nullopt},
      {"1.5", std::nullopt},
      {"6.0", std::nullopt},
      {"6e0", std::nullopt},
      {R"(" 6")", std::nullopt},
      {R"("+6")", std::nullopt},
      {R"("\u0663")", std::nullopt},  // ARABIC-INDIC DIGIT THREE
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[6]", std::nullopt},
  };
  // Each value is tried as TotalCount and as Active. A bad value in either drops the whole row, so
  // the result is empty. Leading zeros are allowed, but 2^64 fails instead of saturating as sizes
  // do.
  for (const Case& c : cases) {
    const auto as_total = read_df_rows(row("Images", c.json, "1"));
    const auto as_active = read_df_rows(row("Images", "1", c.json));
    if (c.count) {
      ASSERT_EQ(as_total.size(), 1u) << c.json;
      ASSERT_EQ(as_active.size(), 1u) << c.json;
      EXPECT_EQ(as_total[0].total_count, *c.count) << c.json;
      EXPECT_EQ(as_active[0].active_count, *c.count) << c.json;
    } else {
      EXPECT_TRUE(as_total.empty()) << c.json;
      EXPECT_TRUE(as_active.empty()) << c.json;
    }
  }
}

TEST(DockerRows, LineIsReadOnlyAsOneObjectWithAllFiveMembersOfTheirTypes) {
  const std::string good = row("Images", "1", "1");
  struct Case {
    std::string line;
    bool read;
  };
  // Surrounding Unicode space and extra members are accepted. A missing member among the five
  // fails the line, as do a non-string Type, a numeric Size, a null Reclaimable, two objects, a
  // trailing comma and a very deeply nested extra member.
  const Case cases[] = {
      {good, true},
      {"\u00a0 " + good + " \u3000", true},
      {R"({"Extra":[1,{"x":null}],)" + good.substr(1), true},
      {R"({"TotalCount":1,"Active":1,"Size":"1kB","Reclaimable":"0B"})", false},
      {R"({"Type":"Images","Active":1,"Size":"1kB","Reclaimable":"0B"})", false},
      {R"({"Type":"Images","TotalCount":1,"Size":"1kB","Reclaimable":"0B"})", false},
      {R"({"Type":"Images","TotalCount":1,"Active":1,"Reclaimable":"0B"})", false},
      {R"({"Type":"Images","TotalCount":1,"Active":1,"Size":"1kB"})", false},
      {R"({"Type":7,"TotalCount":1,"Active":1,"Size":"1kB","Reclaimable":"0B"})", false},
      {row("Images", "1", "1", "1000"), false},
      {row("Images", "1", "1", R"("1kB")", "null"), false},
      {good + " " + good, false},
      {good + ",", false},
      {"[" + good + "]x", false},
      {R"("Images")", false},
      {R"({"Extra":)" + std::string(50000, '[') + std::string(50000, ']') + "," + good.substr(1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_df_rows(c.line).size(), c.read ? 1u : 0u) << c.line;
  }
}

// Only the exact types "Local Volumes" and "Build Cache" are renamed. Other spellings and unknown
// types pass through unchanged.
TEST(DockerRows, LabelsFollowTheType) {
  const std::pair<const char*, const char*> cases[] = {
      {"Images", "Images"},           {"Containers", "Containers"},   {"Local Volumes", "Volumes"},
      {"Build Cache", "Build cache"}, {"build cache", "build cache"}, {"Local volumes", "Local volumes"},
      {"Volumes", "Volumes"},         {"Snapshots", "Snapshots"},
  };
  for (const auto& [type, label] : cases) {
    const auto rows = read_df_rows(row(type, "1", "0"));
    ASSERT_EQ(rows.size(), 1u) << type;
    EXPECT_EQ(rows[0].label, label);
  }
}

// Unlike a count, a size that does not read, such as "N/A" or "1.5 GB", becomes 0 and the row is
// still kept.
TEST(DockerRows, SizeThatDoesNotReadCountsAsZero) {
  const auto rows = read_df_rows(row("Images", "2", "1", R"("N/A")", R"j("1.5 GB (50%)")j"));
  EXPECT_EQ(rows, (std::vector<DockerCategoryUsage>{{"Images", 2, 1, 0, 0}}));
}

// One bad element, or any text after the closing bracket, drops every row of the array. An empty
// array gives no rows.
TEST(DockerRows, ArrayIsReadWholeOrNotAtAll) {
  const std::string good = row("Images", "6", "2");
  const std::pair<std::string, std::size_t> cases[] = {
      {"[" + good + "," + good + "]", 2},
      {"[" + good + "," + row("Images", R"("x")", "2") + "]", 0},
      {"[" + good + ",42]", 0},
      {"[" + good + "] " + good, 0},
      {"[" + good + "]\n[" + good + "]", 0},
      {"[]", 0},
  };
  for (const auto& [text, rows] : cases) {
    EXPECT_EQ(read_df_rows(text).size(), rows) << text;
  }
}

}  // namespace
}  // namespace quillbay::scanners::docker
