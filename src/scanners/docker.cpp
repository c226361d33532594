/*
 * Asks the docker command line for its disk usage and turns the answer into one record per
 * category. docker_usage probes the candidate tools with "--version" through find_docker_tool,
 * then runs `system df` with a JSON template. read_answer turns a failed run into a user message,
 * staying silent when the daemon is down, or passes the trimmed output to read_df_rows, which
 * reads either a JSON array or one object per line. Each size text goes through parse_docker_size:
 * take the first word, split it at its first letter into number and unit, multiply, round and
 * saturate.
 */
#include "scanners/docker.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "domain/text.h"

namespace quillbay::scanners::docker {
namespace {

using domain::Json;

// Tried in this order; "docker" is looked up on the search path.
constexpr std::array<const char*, 4> kCandidates = {
    "docker",
    "/usr/local/bin/docker",
    "/opt/homebrew/bin/docker",
    "/Applications/Docker.app/Contents/Resources/bin/docker",
};

// A size unit Docker prints and the bytes it stands for; `name` is upper case so that
// unit_multiplier can match "kb", "KB" and "Kb" alike.
struct Unit {
  std::string_view name;  // upper case
  double multiplier;
};

// Decimal units step by 1000 and binary ones by 1024; a unit not listed here, such as PB, makes
// the whole size text unreadable.
constexpr std::array<Unit, 9> kUnits = {{
    {"B", 1.0},
    {"KB", 1e3},
    {"MB", 1e6},
    {"GB", 1e9},
    {"TB", 1e12},
    {"KIB", 1024.0},
    {"MIB", 1048576.0},
    {"GIB", 1073741824.0},
    {"TIB", 1099511627776.0},
}};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The text up to its first white-space character, after trimming. A white
// space code point takes at most three bytes in UTF-8, so a window of three
// bytes at the start of each code point is enough to recognise one.
std::string_view first_word(std::string_view text) {
  // Trimming first keeps leading white space from giving an empty word.
  text = domain::trim_unicode_space(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes are skipped so that each window starts on a code point boundary.
    if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) continue;  // inside a code point
    const std::string_view window = text.substr(i, 3);
    // A window whose trimmed view starts later began with white space. In "1.08GB (52%)" the
    // window at index 6 starts with the space, so the word is "1.08GB".
    if (domain::trim_unicode_space(window).data() != window.data()) return text.substr(0, i);
  }
  return text;
}

// A decimal number: optional sign, digits, optional fraction. The unit
// starts at the first letter, so there is never an exponent here.
std::optional<double> parse_number(std::string_view text) {
  // The sign is taken by hand because std::from_chars accepts no leading '+'.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // After the sign a digit or '.' must follow, so "+" alone or the "-" of "-GB" gives nothing.
  if (text.empty() || !(is_ascii_digit(text.front()) || text.front() == '.')) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  // Text left over after the number, as in "1.2.3", makes the whole number unreadable; a prefix is
  // never taken.
  if (stop != end) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Beyond the range of a double: huge if the whole part is not zero,
    // else a fraction too small to matter.
    const std::string_view whole = text.substr(0, text.find('.'));
    // For example, a whole part of 400 digits becomes infinity and later saturates to the largest
    // count, while "0." followed by hundreds of zeros becomes 0.
    const bool huge = whole.find_first_not_of('0') != std::string_view::npos;
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    // Other errors, such as for "." alone, give nothing.
    return std::nullopt;
  }
  // A negative value is kept here; saturate turns it into 0.
  return negative ? -value : value;
}

// Upper-cases ASCII letters only, so the locale plays no part in matching a unit.
std::optional<double> unit_multiplier(std::string_view unit) {
  std::string upper(unit);
  std::ranges::transform(upper, upper.begin(),
                         [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  const auto found = std::ranges::find(kUnits, upper, &Unit::name);
  if (found == kUnits.end()) return std::nullopt;
  return found->multiplier;
}

std::uint64_t saturate(double value) {
  // The negated test also catches NaN, for which every comparison is false.
  if (!(value > 0)) return 0;  // negative, zero or NaN
  // The literal is 2^64, exact in a double; converting a larger double to a 64-bit integer is
  // undefined, so such values become the maximum first.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Points into `row`, so the pointer is valid only while the row lives; null when the member is
// missing or not a string.
const std::string* read_text(const Json& row, const char* name) {
  const auto member = row.find(name);
  if (member == row.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

// Two of Docker's type names get shorter labels; any other type text is used as it stands.
std::string label_for(const std::string& type) {
  if (type == "Local Volumes") return "Volumes";
  if (type == "Build Cache") return "Build cache";
  return type;
}

// One row, all five members present and of their types; other members are
// ignored.
std::optional<DockerCategoryUsage> read_row(const Json& row) {
  // A row lacking any of the five members gives nothing, but a size text that does not parse still
  // gives a row, with 0 bytes.
  if (!row.is_object()) return std::nullopt;
  const std::string* type = read_text(row, "Type");
  const std::string* size = read_text(row, "Size");
  const std::string* reclaimable = read_text(row, "Reclaimable");
  const auto total = read_docker_count(row, "TotalCount");
  const auto active = read_docker_count(row, "Active");
  if (type == nullptr || size == nullptr || reclaimable == nullptr || !total || !active) {
    return std::nullopt;
  }
  return DockerCategoryUsage{label_for(*type), *total, *active, parse_docker_size(*size).value_or(0),
                             parse_docker_size(*reclaimable).value_or(0)};
}

// All or nothing: if the text is not an array, or any element fails read_row, no rows are
// returned.
std::vector<DockerCategoryUsage> read_array(std::string_view text) {
  const auto json = domain::parse_json_strict(text);
  if (!json || !json->is_array()) return {};
  std::vector<DockerCategoryUsage> rows;
  for (const Json& element : *json) {
    auto row = read_row(element);
    // Rows read before a bad element are dropped too, so read_answer then reports the answer as
    // unreadable.
    if (!row) return {};
    rows.push_back(std::move(*row));
  }
  return rows;
}

// Reads one JSON object per line; blank lines, lines that do not parse and rows read_row refuses
// are skipped, and the other rows are kept.
std::vector<DockerCategoryUsage> read_lines(std::string_view text) {
  std::vector<DockerCategoryUsage> rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Moves past the newline, or to the end when the last line has none.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Drops the carriage return of a CRLF line ending before trimming and parsing.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = domain::trim_unicode_space(line);
    if (line.empty()) continue;
    const auto json = domain::parse_json_strict(line);
    if (!json) continue;
    if (auto row = read_row(*json)) rows.push_back(std::move(*row));
  }
  return rows;
}

// `installed` is set because a tool was already found. A run that did not exit normally, or exited
// non-zero, gives standard error as the message, or no message when it is empty or says the daemon
// is down.
DockerUsage read_answer(const platform::ProcessResult& answer) {
  DockerUsage usage;
  usage.installed = true;
  if (!answer.exited || answer.exit_status != 0) {
    const std::string error = domain::to_text_lossy(answer.standard_error);
    const std::string_view message = domain::trim_unicode_space(error);
    if (!message.empty() && !says_daemon_down(message)) {
      usage.error = "Docker error: " + std::string(message);
    }
    return usage;
  }
  const std::string output = domain::to_text_lossy(answer.standard_output);
  const std::string_view trimmed = domain::trim_unicode_space(output);
  usage.categories = read_df_rows(trimmed);
  // Empty output counts as running with no categories. Non-empty output from which no row could be
  // read counts as not running and gets kDockerUnreadableAnswer.
  usage.running = trimmed.empty() || !usage.categories.empty();
  if (!usage.running) usage.error = std::string(kDockerUnreadableAnswer);
  return usage;
}

}  // namespace

// A JSON unsigned integer is taken as is. A string must be ASCII digits only, so "", " 6" and "+6"
// give nothing, as does a count beyond 64 bits, which from_chars reports as out of range. A
// negative JSON number fails both tests and gives nothing.
std::optional<std::uint64_t> read_docker_count(const Json& row, const char* name) {
  const auto member = row.find(name);
  if (member == row.end()) return std::nullopt;
  if (member->is_number_unsigned()) return member->get<std::uint64_t>();
  if (!member->is_string()) return std::nullopt;
  const std::string& digits = member->get_ref<const std::string&>();
  if (digits.empty() || !std::ranges::all_of(digits, is_ascii_digit)) return std::nullopt;
  std::uint64_t count = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, count);
  if (error != std::errc() || stop != end) return std::nullopt;
  return count;
}

// The first candidate whose "--version" run exits with status 0 wins. A run that cannot be
// started, does not exit normally or fails moves on to the next. The candidate is returned as
// written, so "docker" stays a bare name for later runs.
std::optional<std::string> find_docker_tool(platform::ProcessRunner& runner, std::chrono::milliseconds timeout) {
  for (const char* candidate : kCandidates) {
    const auto probe = runner.run({candidate, "--version"}, timeout);
    if (probe && probe->exited && probe->exit_status == 0) return candidate;
  }
  return std::nullopt;
}

// A plain substring test on the message; either phrase is enough.
bool says_daemon_down(std::string_view message) {
  return message.find("Cannot connect") != std::string_view::npos ||
         message.find("Is the docker daemon running") != std::string_view::npos;
}

// The member names are camelCase; both counts and both byte sizes are written as numbers.
Json to_json(const DockerCategoryUsage& category) {
  return Json{{"label", category.label},
              {"totalCount", category.total_count},
              {"activeCount", category.active_count},
              {"sizeBytes", category.size_bytes},
              {"reclaimableBytes", category.reclaimable_bytes}};
}

// Categories keep their stored order.
Json to_json(const DockerUsage& usage) {
  Json categories = Json::array();
  for (const DockerCategoryUsage& category : usage.categories) {
    categories.push_back(to_json(category));
  }
  Json json = {{"installed", usage.installed}, {"running", usage.running}, {"categories", std::move(categories)}};
  if (usage.error) json["error"] = *usage.error;
  return json;
}

// For example, "1.08GB (52%)" gives the word "1.08GB", the first letter at index 4, the number
// 1.08 and the multiplier 1e9, so 1080000000. In "1.5 GB" the first word "1.5" has no letter, so
// nothing.
std::optional<std::uint64_t> parse_docker_size(std::string_view text) {
  const std::string_view word = first_word(text);
  // The unit starts at the first ASCII letter; a non-ASCII byte before it stays in the number
  // part, and parse_number then refuses it.
  const auto letter = std::ranges::find_if(word, is_ascii_letter);
  if (letter == word.end()) return std::nullopt;
  const auto split = static_cast<std::size_t>(letter - word.begin());
  const auto number = parse_number(word.substr(0, split));
  const auto multiplier = unit_multiplier(word.substr(split));
  if (!number || !multiplier) return std::nullopt;
  // std::round rounds halves away from zero; saturate then clamps negatives to 0 and huge values
  // to the 64-bit maximum.
  return saturate(std::round(*number * *multiplier));
}

// Only a leading '[' selects the array form; any other output is read line by line.
std::vector<DockerCategoryUsage> read_df_rows(std::string_view trimmed_stdout) {
  if (trimmed_stdout.starts_with('[')) return read_array(trimmed_stdout);
  return read_lines(trimmed_stdout);
}

DockerUsage docker_usage(platform::ProcessRunner& runner, DockerTimeouts timeouts) {
  const auto tool = find_docker_tool(runner, timeouts.probe);
  // With no working tool the default record is returned: not installed, not running, no error.
  if (!tool) return {};
  // "{{json .}}" rather than the "json" keyword, which clients before
  // Docker 23 (Debian's among them) print as the literal word.
  const auto answer = runner.run({*tool, "system", "df", "--format", "{{json .}}"}, timeouts.query);
  // When the runner returns an error instead of a process result, the tool counts as installed and
  // the runner's error text goes into the message.
  if (!answer) {
    DockerUsage usage;
    usage.installed = true;
    usage.error = "Could not query Docker: " + answer.error();
    return usage;
  }
  return read_answer(*answer);
}

// Only `error` is set; every other member keeps its default.
DockerUsage docker_failure_usage() {
  DockerUsage usage;
  usage.error = std::string(kDockerUnexpectedFailure);
  return usage;
}

}  // namespace quillbay::scanners::docker
