/*
 * Builds a list of removable Docker objects from the verbose `system df` listing. docker_items
 * finds the tool; docker_items_with_tool runs the listing, collects the container IDs from it and
 * asks `container inspect` for their times. read_docker_items then turns each section (images,
 * containers, volumes, build cache) into ScanItems and sorts them by size, largest first. Each
 * section reader decides eligibility, records a reason for each item it refuses, and takes times
 * from parse_docker_time. Each item's path comes from object_path and its id from that path.
 */
#include "scanners/docker_items.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>

#include "domain/item_id.h"
#include "domain/text.h"
#include "scanners/docker.h"

namespace quillbay::scanners::docker {
namespace {

using domain::Json;
using domain::SafetyLevel;
using domain::ScanItem;

// These explanations are shown to the user; read_images picks the untagged text when an image has
// no name.
constexpr std::string_view kImageExplanation =
    "A Docker image. Removing it frees the layers no other image shares; pulling or building it again brings it "
    "back, which can take a while.";
constexpr std::string_view kDanglingExplanation =
    "An untagged Docker image, usually left behind when a newer build took its name. Nothing refers to it by name.";
constexpr std::string_view kContainerExplanation =
    "A stopped Docker container. Files written inside it since it was created are lost when it is removed.";
constexpr std::string_view kVolumeExplanation =
    "A Docker volume. It holds data that containers wrote to it, such as a database, and nothing can make it "
    "again.";
constexpr std::string_view kBuildCacheExplanation =
    "A record of Docker's build cache. The next build that needs it makes it again.";

// Empty when the member is missing or not a string; callers treat an empty result as absent.
std::string text_member(const Json& object, const char* name) {
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return {};
  return member->get<std::string>();
}

// Sizes are texts such as "1.98MB"; a number is taken as bytes.
std::uint64_t size_member(const Json& object, const char* name) {
  // A missing member, a member of any other type or an unreadable size text gives 0.
  const auto member = object.find(name);
  if (member == object.end()) return 0;
  if (member->is_number_unsigned()) return member->get<std::uint64_t>();
  if (!member->is_string()) return 0;
  return parse_docker_size(member->get_ref<const std::string&>()).value_or(0);
}

// "true" / "false" as Docker writes them, or JSON booleans.
std::optional<bool> flag_member(const Json& object, const char* name) {
  // Nothing when the member is missing or is any other text, such as "yes"; callers refuse such
  // items.
  const auto member = object.find(name);
  if (member == object.end()) return std::nullopt;
  if (member->is_boolean()) return member->get<bool>();
  if (!member->is_string()) return std::nullopt;
  const std::string& text = member->get_ref<const std::string&>();
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// A missing member becomes an empty text, which parse_docker_time refuses, so it gives nothing.
std::optional<std::uint64_t> time_member(const Json& object, const char* name) {
  return parse_docker_time(text_member(object, name));
}

const Json& array_member(const Json& object, const char* name) {
  // A static empty array lets callers loop over a missing section, and the reference stays valid
  // after the call returns.
  static const Json empty = Json::array();
  const auto member = object.find(name);
  return member != object.end() && member->is_array() ? *member : empty;
}

// Singular only for a count of exactly one.
std::string containers_reason(std::uint64_t count) {
  return count == 1 ? "In use by 1 container." : "In use by " + std::to_string(count) + " containers.";
}

// The path joins the kind's noun and the object's ID, and the item id is derived from category and
// path, so the same object gives the same id on every scan. cleanup_supported is always set here.
ScanItem make_item(std::string_view kind, std::string_view object_id, std::string name) {
  ScanItem item;
  item.category = domain::ScanCategory::Docker;
  item.kind = std::string(kind);
  item.path = object_path(kind, object_id);
  item.id = domain::item_id(item.category, item.path);
  item.name = std::move(name);
  item.cleanup_supported = true;
  return item;
}

// Every refusal both clears eligibility and records why.
void refuse(ScanItem& item, std::string reason) {
  item.eligible = false;
  item.in_use_reason = std::move(reason);
}

// Either side may be absent: the other is returned, and when both are present the later one.
std::optional<std::uint64_t> newest(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::max(*a, *b);
}

// When a container was last used: when it finished, else when it started
// or was made. Docker may record a short run's finish a moment before its
// start, so a finish time wins over a later start.
std::optional<std::uint64_t> last_use(const ContainerTimes& container) {
  if (container.finished_ms) return container.finished_ms;
  return newest(container.started_ms, container.created_ms);
}

// One image listed once per name it has; the rows share the ID.
struct ImageRows {
  // Empty for an untagged image, which read_images calls dangling.
  std::vector<std::string> names;  // "repository:tag", without "<none>"
  // Points into the listing's rows, which outlive this grouping.
  const Json* first = nullptr;
};

// Docker lists an image once per name, so rows are grouped by ID. `order` keeps the first-seen
// order, which the map, sorted by ID, would lose. The first row of each ID supplies size, creation
// time and container count.
std::vector<ScanItem> read_images(const Json& rows, const std::vector<ContainerTimes>& containers) {
  std::vector<std::string> order;
  std::map<std::string, ImageRows> by_id;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const std::string id = text_member(row, "ID");
    if (id.empty()) continue;
    // try_emplace adds an entry only for a new ID; later rows of the same ID only add names.
    auto [entry, added] = by_id.try_emplace(id);
    if (added) {
      order.push_back(id);
      entry->second.first = &row;
    }
    const std::string repository = text_member(row, "Repository");
    const std::string tag = text_member(row, "Tag");
    if (!repository.empty() && repository != "<none>") {
      entry->second.names.push_back(tag.empty() || tag == "<none>" ? repository : repository + ":" + tag);
    }
  }
  std::vector<ScanItem> items;
  for (const std::string& id : order) {
    const ImageRows& image = by_id.at(id);
    const Json& row = *image.first;
    const bool dangling = image.names.empty();
    std::string name;
    // Several names become one, separated by ", ".
    for (const std::string& each : image.names) name += (name.empty() ? "" : ", ") + each;
    if (dangling) {
      // The "sha256:" prefix is skipped, and substr clamps an ID shorter than 12 characters after
      // it.
      const std::string_view hex = std::string_view(id).substr(id.starts_with("sha256:") ? 7 : 0, 12);
      name = "Untagged image " + std::string(hex);
    }
    ScanItem item = make_item(kImageKind, id, std::move(name));
    item.size_bytes = size_member(row, "UniqueSize");
    item.explanation = dangling ? kDanglingExplanation : kImageExplanation;
    item.regenerate_hint = "Pull or build the image again.";
    item.safety = dangling ? SafetyLevel::SafeToRegenerate : SafetyLevel::ReviewRecommended;
    std::optional<std::uint64_t> used;
    for (const ContainerTimes& container : containers) {
      // A container counts for this image only when its image ID text equals the image's ID
      // exactly.
      if (container.image_id == id) used = newest(used, last_use(container));
    }
    // The newest use by a container wins; creation time is used only when no container gave a
    // time.
    item.last_modified_ms = used ? used : time_member(row, "CreatedAt");
    const auto users = read_docker_count(row, "Containers");
    // Eligible only when the count was read and is zero; a missing count is refused instead of
    // assumed to be zero.
    item.eligible = users && *users == 0;
    if (!users) {
      refuse(item, "Docker did not say whether a container uses it.");
    } else if (*users > 0) {
      refuse(item, containers_reason(*users));
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<ScanItem> read_containers(const Json& rows, const std::vector<ContainerTimes>& containers) {
  std::vector<ScanItem> items;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const std::string id = text_member(row, "ID");
    if (id.empty()) continue;
    ScanItem item = make_item(kContainerKind, id, text_member(row, "Names"));
    // substr clamps an ID shorter than 12 characters.
    if (item.name.empty()) item.name = "Container " + id.substr(0, 12);
    item.size_bytes = size_member(row, "Size");
    item.explanation = kContainerExplanation;
    item.safety = SafetyLevel::ReviewRecommended;
    // Times come from the inspect answer by exact ID; a container missing there falls back to its
    // creation time.
    const auto times = std::ranges::find(containers, id, &ContainerTimes::id);
    if (times != containers.end()) item.last_modified_ms = last_use(*times);
    if (!item.last_modified_ms) item.last_modified_ms = time_member(row, "CreatedAt");
    const std::string state = text_member(row, "State");
    // Only these three states are eligible. A running container gets a hint to stop it first, and
    // any other state, such as "paused", is refused under its own name.
    item.eligible = state == "exited" || state == "created" || state == "dead";
    if (state == "running") {
      refuse(item, "Running. Stop it before removing it.");
    } else if (!item.eligible) {
      refuse(item, state.empty() ? "Docker did not say whether it is running." : "Docker reports it as " + state + ".");
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Volumes are keyed and named by their name, and are always high risk since their data cannot be
// made again.
std::vector<ScanItem> read_volumes(const Json& rows) {
  std::vector<ScanItem> items;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const std::string name = text_member(row, "Name");
    if (name.empty()) continue;
    ScanItem item = make_item(kVolumeKind, name, name);
    item.size_bytes = size_member(row, "Size");
    item.explanation = kVolumeExplanation;
    item.safety = SafetyLevel::HighRisk;
    item.last_modified_ms = time_member(row, "CreatedAt");
    const auto links = read_docker_count(row, "Links");
    // As with images: eligible only when the link count was read and is zero.
    item.eligible = links && *links == 0;
    if (!links) {
      refuse(item, "Docker did not say whether a container uses it.");
    } else if (*links > 0) {
      refuse(item, containers_reason(*links));
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<ScanItem> read_build_cache(const Json& rows) {
  std::vector<ScanItem> items;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const std::string id = text_member(row, "ID");
    if (id.empty()) continue;
    // The name falls back from the description to the cache type, then to the first 12 characters
    // of the ID.
    std::string name = text_member(row, "Description");
    if (name.empty()) name = text_member(row, "CacheType");
    if (name.empty()) name = "Build cache " + id.substr(0, 12);
    ScanItem item = make_item(kBuildCacheKind, id, std::move(name));
    item.size_bytes = size_member(row, "Size");
    item.explanation = kBuildCacheExplanation;
    item.safety = SafetyLevel::SafeToRegenerate;
    // The last use is preferred over creation time.
    item.last_modified_ms = time_member(row, "LastUsedAt");
    if (!item.last_modified_ms) item.last_modified_ms = time_member(row, "CreatedAt");
    const auto in_use = flag_member(row, "InUse");
    // A record shared with an image stays while the image does, whatever
    // a prune asks.
    const bool shared = flag_member(row, "Shared").value_or(false);
    item.eligible = in_use && !*in_use && !shared;
    if (!in_use) {
      refuse(item, "Docker did not say whether a build uses it.");
    } else if (*in_use) {
      refuse(item, "In use by a build.");
    } else if (shared) {
      refuse(item, "Shared with an image: Docker keeps it as long as that image exists.");
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The verbose listing is one JSON object holding an array per section; anything else gives
// nothing.
std::optional<Json> read_object(std::string_view output) {
  auto json = domain::parse_json_strict(domain::trim_unicode_space(output));
  if (!json || !json->is_object()) return std::nullopt;
  return std::move(*json);
}

// Digits of a fixed width at `text[at]`, or -1.
int digits(std::string_view text, std::size_t at, std::size_t width) {
  if (at + width > text.size()) return -1;
  int value = 0;
  const auto [stop, error] = std::from_chars(text.data() + at, text.data() + at + width, value);
  return error == std::errc() && stop == text.data() + at + width ? value : -1;
}

// "+hh:mm", "+hhmm", "Z"; the offset in minutes east of UTC.
std::optional<int> read_offset(std::string_view text) {
  // "+05:30" gives hours 5, minutes read from index 4, and 330; "+0530" reads minutes from index
  // 3, also 330; "-0800" gives -480.
  if (text == "Z") return 0;
  if (text.size() < 5 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int hours = digits(text, 1, 2);
  const std::size_t minutes_at = text[3] == ':' ? 4 : 3;
  const int minutes = digits(text, minutes_at, 2);
  // The length check refuses trailing text after the minutes, as in "+05:30x".
  if (hours < 0 || minutes < 0 || text.size() != minutes_at + 2) return std::nullopt;
  const int offset = hours * 60 + minutes;
  return text[0] == '-' ? -offset : offset;
}

}  // namespace

// A "docker-" prefix is dropped from the kind, so a kind "docker-volume" with ID "data" gives
// "docker:volume/data"; a kind without the prefix is used whole.
std::string object_path(std::string_view kind, std::string_view object_id) {
  std::string_view noun = kind;
  if (noun.starts_with("docker-")) noun.remove_prefix(7);
  return "docker:" + std::string(noun) + "/" + std::string(object_id);
}

// The date and time are read at fixed positions, with 'T' or a space between them. A second of 60
// is accepted, and the date is checked as a calendar date, so a 30th of February is refused.
std::optional<std::uint64_t> parse_docker_time(std::string_view text) {
  text = domain::trim_unicode_space(text);
  // The date and the time of day.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  std::size_t at = 19;
  long long millis = 0;
  if (at < text.size() && text[at] == '.') {
    std::size_t end = ++at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // A '.' with no digits after it makes the whole text unreadable.
    if (end == at) return std::nullopt;
    // Only the first three digits count and short fractions are padded: ".5" gives 500 ms and
    // ".123456" gives 123.
    std::string fraction(text.substr(at, std::min<std::size_t>(end - at, 3)));
    fraction.resize(3, '0');
    millis = digits(fraction, 0, 3);
    at = end;
  }
  // The zone: "Z", "+hh:mm", or " +0000 UTC" as listings write it.
  std::string_view zone = domain::trim_unicode_space(text.substr(at));
  // Only the text before the first space is the zone, so " +0000 UTC" reads as "+0000".
  if (const std::size_t space = zone.find(' '); space != std::string_view::npos) zone = zone.substr(0, space);
  const auto offset = read_offset(zone);
  if (!offset) return std::nullopt;
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  // The offset is subtracted to reach UTC: an offset of +01:00 takes away 3600 seconds.
  const long long seconds =
      static_cast<long long>(days) * 86400 + hour * 3600 + minute * 60 + second - static_cast<long long>(*offset) * 60;
  // A time before the epoch gives nothing, since the result is unsigned.
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds) * 1000 + static_cast<std::uint64_t>(millis);
}

// Each line must split into exactly five words: the container ID, its image ID, then three words
// parsed as times into the remaining ContainerTimes members in order. Other lines are skipped, and
// a word that is not a time leaves its member empty.
std::vector<ContainerTimes> read_container_times(std::string_view output) {
  std::vector<ContainerTimes> containers;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = domain::trim_unicode_space(output.substr(0, end));
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    std::vector<std::string_view> words;
    for (std::string_view rest = line; !rest.empty();) {
      const std::size_t space = rest.find(' ');
      // A zero position means an empty word between two spaces, which is skipped.
      if (space != 0) words.push_back(rest.substr(0, space));
      rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    }
    if (words.size() != 5) continue;
    containers.push_back(ContainerTimes{std::string(words[0]), std::string(words[1]), parse_docker_time(words[2]),
                                        parse_docker_time(words[3]), parse_docker_time(words[4])});
  }
  return containers;
}

// These IDs decide which containers are inspected; an unreadable listing gives none.
std::vector<std::string> read_container_ids(std::string_view df_output) {
  std::vector<std::string> ids;
  const auto json = read_object(df_output);
  if (!json) return ids;
  for (const Json& row : array_member(*json, "Containers")) {
    if (!row.is_object()) continue;
    std::string id = text_member(row, "ID");
    if (!id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

// Nothing only when the listing is not a JSON object; missing sections give no items. The stable
// sort puts larger items first, and items of equal size keep their order: images, containers,
// volumes, then build cache.
std::optional<std::vector<ScanItem>> read_docker_items(std::string_view df_output,
                                                       const std::vector<ContainerTimes>& containers) {
  const auto json = read_object(df_output);
  if (!json) return std::nullopt;
  std::vector<ScanItem> items = read_images(array_member(*json, "Images"), containers);
  const auto add = [&items](std::vector<ScanItem> more) { std::ranges::move(more, std::back_inserter(items)); };
  add(read_containers(array_member(*json, "Containers"), containers));
  add(read_volumes(array_member(*json, "Volumes")));
  add(read_build_cache(array_member(*json, "BuildCache")));
  std::ranges::stable_sort(items, std::ranges::greater{}, &ScanItem::size_bytes);
  return items;
}

// The first item that cannot be written makes the whole inventory fail with that item's error.
std::expected<Json, std::string> to_json(const DockerInventory& inventory) {
  Json items = Json::array();
  for (const ScanItem& item : inventory.items) {
    auto written = domain::to_json(item);
    if (!written) return std::unexpected(written.error());
    items.push_back(std::move(*written));
  }
  Json json = {{"installed", inventory.installed}, {"running", inventory.running}, {"items", std::move(items)}};
  if (inventory.error) json["error"] = *inventory.error;
  return json;
}

// Nothing when the daemon is down, so the user is told only that Docker is not running. Any
// message containing "permission denied" gets the fixed permission text, and an empty message gets
// a generic error.
std::optional<std::string> docker_failure_message(std::string_view standard_error) {
  const std::string text = domain::to_text_lossy(standard_error);
  const std::string_view message = domain::trim_unicode_space(text);
  if (says_daemon_down(message)) return std::nullopt;
  if (message.find("permission denied") != std::string_view::npos) return std::string(kDockerPermissionDenied);
  if (message.empty()) return "Docker error: the docker tool failed without saying why.";
  return "Docker error: " + std::string(message);
}

// Times from inspect are only added detail: an inspect run that the runner cannot run leaves every
// container without times, and read_docker_items still runs. `running` is set only once the
// listing has been read.
DockerInventory docker_items_with_tool(platform::ProcessRunner& runner, const std::string& tool,
                                       std::chrono::milliseconds timeout) {
  DockerInventory inventory;
  inventory.installed = true;
  const auto listing = runner.run({tool, "system", "df", "-v", "--format", "{{json .}}"}, timeout);
  if (!listing) {
    inventory.error = "Could not query Docker: " + listing.error();
    return inventory;
  }
  if (!listing->exited || listing->exit_status != 0) {
    inventory.error = docker_failure_message(listing->standard_error);
    return inventory;
  }
  std::vector<ContainerTimes> containers;
  const std::vector<std::string> ids = read_container_ids(listing->standard_output);
  if (!ids.empty()) {
    // The container IDs follow the format as further arguments, so one run inspects them all.
    std::vector<std::string> argv = {tool, "container", "inspect", "--format", std::string(kInspectFormat)};
    argv.insert(argv.end(), ids.begin(), ids.end());
    // A container removed meanwhile fails the run but not the others' lines.
    if (const auto inspected = runner.run(argv, timeout)) containers = read_container_times(inspected->standard_output);
  }
  auto items = read_docker_items(listing->standard_output, containers);
  if (!items) {
    inventory.error = std::string(kDockerUnreadableInventory);
    return inventory;
  }
  inventory.running = true;
  inventory.items = std::move(*items);
  return inventory;
}

DockerInventory docker_items(platform::ProcessRunner& runner, DockerItemTimeouts timeouts) {
  const auto tool = find_docker_tool(runner, timeouts.probe);
  // With no working tool, the inventory is the default-built one.
  if (!tool) return {};
  return docker_items_with_tool(runner, *tool, timeouts.query);
}

}  // namespace quillbay::scanners::docker
