/*
 * Checks how the domain records are turned into JSON and read back. ScanItem, ScanResults,
 * ScanProgress, ScanSummary, ReclaimRecord and Preferences are written with a fixed member order,
 * optional members are left out when absent, and any path that is not valid UTF-8 is refused. The
 * reading tests pass text through parse_json_strict into read_reclaim_record and read_preferences.
 * A record member of the wrong type fails the whole record, while a malformed preference member
 * falls back to its default. Further tests cover folder identity matching with is_same_folder,
 * category names, item id hashing and recomputing summary totals from items.
 */
#include "domain/records.h"

#include <gtest/gtest.h>

#include "domain/item_id.h"

namespace quillbay::domain {
namespace {

// Builds a DirIdentity from a device and an inode, leaving the birth-time and generation stamps
// absent unless given, so tests can set each stamp on its own.
DirIdentity identity(std::uint64_t dev, std::uint64_t ino, std::optional<std::uint64_t> birth_time_ns = std::nullopt,
                     std::optional<std::uint64_t> generation = std::nullopt) {
  return DirIdentity{.dev = dev, .ino = ino, .birth_time_ns = birth_time_ns, .generation = generation};
}

// Returns a ScanItem with only the members the first JSON test expects set and every optional
// member left absent, so a test can add one member and see exactly where it lands in the output.
ScanItem minimal_item() {
  ScanItem item;
  item.id = "0123456789abcdef";
  item.name = "web";
  item.category = ScanCategory::NodeModules;
  item.path = "/p/web/node_modules";
  item.size_bytes = 4096;
  item.safety = SafetyLevel::SafeToRegenerate;
  item.explanation = "why";
  item.cleanup_supported = true;
  item.eligible = true;
  return item;
}

TEST(ScanItemJson, AbsentOptionalMembersAreOmittedAndOrderHolds) {
  // The dumped text is compared whole, so this checks member order as well as content, and any
  // change in the order to_json writes members in fails here.
  EXPECT_EQ(to_json(minimal_item())->dump(),
            R"({"id":"0123456789abcdef","name":"web","category":"nodeModules",)"
            R"("path":"/p/web/node_modules","sizeBytes":4096,"safety":"safeToRegenerate",)"
            R"("explanation":"why","cleanupSupported":true,"eligible":true})");
}

TEST(ScanItemJson, EveryMemberInItsPlace) {
  ScanItem item = minimal_item();
  item.project_path = "/p/web";
  item.last_modified_ms = 1700000000123;
  item.regenerate_hint = "npm install";
  item.has_lockfile = false;  // false is written, only absence is omitted
  item.access_error = "1 entry could not be read, so the size shown is a lower bound.";
  item.path_dev = 18446744073709551615ULL;  // a sign-extended device number
  item.path_ino = 42;
  item.kind = "docker-image";
  item.in_use_reason = "In use by 1 container.";
  // Optional members are placed among the fixed ones rather than appended. projectPath follows
  // path, lastModifiedMs follows sizeBytes and regenerateHint follows explanation, while
  // hasLockfile, accessError, the identity, kind and inUseReason come after eligible.
  EXPECT_EQ(to_json(item)->dump(),
            R"({"id":"0123456789abcdef","name":"web","category":"nodeModules",)"
            R"("path":"/p/web/node_modules","projectPath":"/p/web","sizeBytes":4096,)"
            R"("lastModifiedMs":1700000000123,"safety":"safeToRegenerate","explanation":"why",)"
            R"("regenerateHint":"npm install","cleanupSupported":true,"eligible":true,)"
            R"("hasLockfile":false,"accessError":"1 entry could not be read, so the size shown is a lower bound.",)"
            R"("pathDev":18446744073709551615,"pathIno":42,"kind":"docker-image",)"
            R"("inUseReason":"In use by 1 container."})");
}

// A bad byte in the item's own path, in its project path or in any part's path makes to_json
// return the same error instead of JSON, and the error also passes up through ScanResults when one
// of its items fails.
TEST(ScanItemJson, InvalidUtf8InAnyPathFailsTheWholeRecord) {
  ScanItem bad_path = minimal_item();
  // 0xff can never appear anywhere in UTF-8.
  bad_path.path = "/p/\xff/node_modules";
  ScanItem bad_project = minimal_item();
  // 0xc3 starts a two-byte sequence, but the string ends before its continuation byte.
  bad_project.project_path = "/p/\xc3";
  ScanItem bad_part = minimal_item();
  // The first part is valid, so the failure must come from checking the second one.
  bad_part.parts = {minimal_item(), bad_path};
  for (const ScanItem& item : {bad_path, bad_project, bad_part}) {
    EXPECT_EQ(to_json(item).error(), "path contains invalid UTF-8 characters");
  }
  ScanResults results;
  results.items = {minimal_item(), bad_path};
  EXPECT_EQ(to_json(results).error(), "path contains invalid UTF-8 characters");
}

TEST(ScanItemJson, PartsAreWrittenWithPathAndSizeOnlyWhenThereAreAny) {
  ScanItem item = minimal_item();
  // With an empty parts list the member is left out altogether rather than written as an empty
  // array.
  EXPECT_FALSE(to_json(item)->contains("parts"));
  ScanItem part = minimal_item();
  part.path = "/p/pkg/__pycache__";
  part.size_bytes = 12;
  part.kind = "python-bytecode";
  item.parts = {part, part};
  item.parts[1].path = "/p/__pycache__";
  const Json written = *to_json(item);
  // Each part is written as only path and sizeBytes, even though it carries kind and every member
  // of minimal_item, and the parts keep their list order.
  EXPECT_EQ(written["parts"], Json::parse(R"([{"path":"/p/pkg/__pycache__","sizeBytes":12},)"
                                          R"({"path":"/p/__pycache__","sizeBytes":12}])"));
}

TEST(ScanResultsJson, NullSummaryAndNoCurrentPath) {
  ScanResults results;
  // A default ScanResults writes status idle, scan id zero, an empty items array and an explicit
  // null summary, so the summary member is present even when there is no summary.
  EXPECT_EQ(to_json(results)->dump(), R"({"status":"idle","scanId":0,"items":[],"summary":null})");

  // The last field is the current path, and when it is absent it is left out of the output.
  ScanProgress progress{7, "Scanning Xcode DerivedData", 2, 8192, std::nullopt};
  EXPECT_EQ(to_json(progress)->dump(),
            R"({"scanId":7,"phase":"Scanning Xcode DerivedData","itemsDiscovered":2,"bytesDiscovered":8192})");
  // 0x80 is a lone continuation byte, so the progress record fails to write.
  progress.current_path = "/h/\x80";
  EXPECT_FALSE(to_json(progress).has_value());
}

TEST(ScanSummaryJson, MembersInOrder) {
  // The fields are positional: scan id, start and finish times, item count, total, safe, review
  // and high-risk bytes, the cancelled flag and the inaccessible count, in the same order the JSON
  // writes them.
  ScanSummary summary{3, 10, 20, 2, 300, 100, 0, 200, true, 5};
  // A summary's to_json is used directly rather than dereferenced, unlike the other records, whose
  // result can fail.
  EXPECT_EQ(to_json(summary).dump(),
            R"({"scanId":3,"startedAtMs":10,"finishedAtMs":20,"itemCount":2,"totalBytes":300,)"
            R"("safeBytes":100,"reviewBytes":0,"highRiskBytes":200,"cancelled":true,"inaccessibleCount":5})");
  // unusableRoots is written after inaccessibleCount only when the list is not empty, with each
  // entry written as a path and a camel-case problem name.
  summary.unusable_roots = {{"/gone", RootProblem::NotFound}, {"/locked", RootProblem::CannotRead}};
  // Only the tail from inaccessibleCount onward is compared, since the leading members are checked
  // above.
  EXPECT_EQ(to_json(summary).dump().substr(to_json(summary).dump().find("\"inaccessibleCount\"")),
            R"("inaccessibleCount":5,"unusableRoots":[{"path":"/gone","problem":"notFound"},)"
            R"({"path":"/locked","problem":"cannotRead"}]})");
  // Recomputing from items carries the unusable roots over from the previous summary unchanged,
  // even when there are no items.
  EXPECT_EQ(recompute_summary_from_items(std::vector<ScanItem>{}, summary).unusable_roots, summary.unusable_roots);
}

TEST(ReclaimRecordJson, WritesErrorOnlyWhenPresent) {
  // Only the six required members are set, and the six optional fields are left empty. The writer
  // does not check that the path agrees with the category.
  ReclaimRecord record{"abc", 99, "/p/node_modules", ScanCategory::XcodeDerivedData, 512, true, {}, {}, {}, {}, {}, {}};
  EXPECT_EQ(to_json(record)->dump(),
            R"({"itemId":"abc","timestampMs":99,"path":"/p/node_modules","category":"xcodeDerivedData",)"
            R"("sizeBytes":512,"success":true})");
  record.success = false;
  record.error = "Nothing selected.";
  // at would fail the test if the member were absent, so this also proves that error is written
  // once it is set.
  EXPECT_EQ(to_json(record)->at("error"), "Nothing selected.");
}

TEST(ReclaimRecordJson, WritesTheTrashPlaceAndRestoreTimeLastAndOnlyWhenPresent) {
  ReclaimRecord record{"abc", 99, "/p/node_modules", ScanCategory::NodeModules, 512, true, {}, {}, {}, {}, {}, {}};
  // trashPath is appended after success, which is the last of the required members.
  record.trash_path = "/home/me/.local/share/Trash/files/node_modules.2";
  EXPECT_EQ(to_json(record)->dump(),
            R"({"itemId":"abc","timestampMs":99,"path":"/p/node_modules","category":"nodeModules",)"
            R"("sizeBytes":512,"success":true,"trashPath":"/home/me/.local/share/Trash/files/node_modules.2"})");
  record.restored_at_ms = 1700000000000;
  // restoredAtMs is written as an unsigned integer.
  EXPECT_EQ(to_json(record)->at("restoredAtMs"), 1700000000000u);
  // Writing and then reading gives back an equal record, so every member written here is also
  // read.
  EXPECT_EQ(read_reclaim_record(*to_json(record)), record);

  // The trash path goes through the same UTF-8 check as the item paths.
  record.trash_path = "/t/files/\xff";
  EXPECT_EQ(to_json(record).error(), "path contains invalid UTF-8 characters");
}

TEST(ReclaimRecordJson, ADockerRemovalKeepsWhatItFreedLastAndReadsBack) {
  ReclaimRecord record{"abc", 99, "docker:volume/db", ScanCategory::Docker, 512, true, {}, {}, {}, {}, {}, {}};
  // freedBytes follows the required members when set, and the pseudo path is written as given.
  record.freed_bytes = 300;
  EXPECT_EQ(to_json(record)->dump(),
            R"({"itemId":"abc","timestampMs":99,"path":"docker:volume/db","category":"docker",)"
            R"("sizeBytes":512,"success":true,"freedBytes":300})");
  EXPECT_EQ(read_reclaim_record(*to_json(record)), record);
  Json bad = *to_json(record);
  // A number stored as a string is refused rather than converted, so freedBytes must be a JSON
  // integer.
  bad["freedBytes"] = "300";
  EXPECT_FALSE(read_reclaim_record(bad).has_value());
}

TEST(ReclaimRecordJson, WritesTheDeletionAfterTheIdentityAndReadsItBack) {
  ReclaimRecord record{"abc", 99, "/p/node_modules", ScanCategory::NodeModules, 512, true, {}, "/t/files/n", {}, {},
                       {},    {}};
  // With only the identity set, neither deletedAtMs nor freedBytes appears until it is set.
  record.identity = identity(2049, 77);
  EXPECT_FALSE(to_json(record)->contains("deletedAtMs"));
  EXPECT_FALSE(to_json(record)->contains("freedBytes"));
  record.deleted_at_ms = 1700000000000;
  record.freed_bytes = 4096;
  const std::string written = to_json(record)->dump();
  // When both are set, freedBytes comes before deletedAtMs, and both follow the identity members.
  EXPECT_TRUE(written.ends_with(R"("pathIno":77,"freedBytes":4096,"deletedAtMs":1700000000000})")) << written;
  EXPECT_EQ(read_reclaim_record(*to_json(record)), record);
}

TEST(ReclaimRecordJson, WritesTheProjectTimesLastAndReadsThemBack) {
  ReclaimRecord record{"abc", 99, "/p/node_modules", ScanCategory::NodeModules, 512, true, {}, "/t/files/n", {}, {},
                       {},    {}};
  EXPECT_FALSE(to_json(record)->contains("parentModifiedNs"));
  record.deleted_at_ms = 1700000000000;
  // Nanosecond times need every bit of 64: they must come back exactly.
  record.parent_modified_ns = 1'600'000'000'123'456'789;
  record.parent_modified_after_move_ns = 1'700'000'000'987'654'321;
  const std::string written = to_json(record)->dump();
  EXPECT_TRUE(written.ends_with(R"("deletedAtMs":1700000000000,"parentModifiedNs":1600000000123456789,)"
                                R"("parentModifiedAfterMoveNs":1700000000987654321})"))
      << written;
  // The record is read back from the dumped text through parse_json_strict, so the values survive
  // a round trip through text and not just one in memory.
  EXPECT_EQ(read_reclaim_record(*parse_json_strict(written)), record);
}

// Parses with the strict parser and dereferences the result without checking, so callers must pass
// well-formed text with no repeated members.
Json record_json(const char* text) { return *parse_json_strict(text); }

TEST(ReclaimRecordReading, AcceptsAnyOrderIgnoresUnknownAndNullError) {
  // Members are matched by name, so their order does not matter. Unknown members such as extra are
  // skipped, and null for error, trashPath or restoredAtMs reads as absent.
  const auto record = read_reclaim_record(
      record_json(R"({"success":false,"extra":[1],"sizeBytes":7,"category":"xcodeArchives","path":"/x",)"
                  R"("timestampMs":5,"itemId":"id","error":null,"trashPath":null,"restoredAtMs":null})"));
  ASSERT_TRUE(record.has_value()) << record.error();
  EXPECT_EQ(*record, (ReclaimRecord{"id", 5, "/x", ScanCategory::XcodeArchives, 7, false, {}, {}, {}, {}, {}, {}}));
  // An error that was read as absent from null is not written back.
  EXPECT_FALSE(to_json(*record)->contains("error"));
}

TEST(ReclaimRecordReading, RefusesBadRecords) {
  // Each text breaks one rule: a missing required member, a number given as a string, a negative
  // or fractional size, a category in the wrong case, a boolean given as a number, an optional
  // member of the wrong type or sign, or a top-level array instead of an object.
  const char* bad[] = {
      R"({"timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true})",  // no itemId
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1})",    // no success
      R"({"itemId":"i","timestampMs":"5","path":"/x","category":"docker","sizeBytes":1,"success":true})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":-1,"success":true})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1.5,"success":true})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"Docker","sizeBytes":1,"success":true})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":1})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true,"error":3})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true,"trashPath":1})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true,)"
      R"("restoredAtMs":-3})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true,)"
      R"("restoredAtMs":"1"})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true,)"
      R"("freedBytes":-1})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true,)"
      R"("deletedAtMs":true})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true,)"
      R"("freedBytes":"9"})",
      R"({"itemId":"i","timestampMs":5,"path":"/x","category":"docker","sizeBytes":1,"success":true,)"
      R"("parentModifiedNs":-1})",
      R"([])",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(read_reclaim_record(record_json(text)).has_value()) << text;
  }
}

TEST(StrictParsing, RefusesRepeatedMembersAtAnyDepthAndTrailingText) {
  EXPECT_FALSE(parse_json_strict(R"({"itemId":"a","itemId":"b"})").has_value());
  // Duplicate keys are refused inside objects nested in arrays as well as at the top level.
  EXPECT_FALSE(parse_json_strict(R"({"h":[{"a":1,"a":1}]})").has_value());
  EXPECT_FALSE(parse_json_strict(R"({} x)").has_value());
  // The same key in different objects is allowed, and trailing whitespace does not count as
  // trailing text.
  EXPECT_TRUE(parse_json_strict(R"({"a":{"a":1},"b":{"a":2}} )").has_value());
}

TEST(PreferencesReading, DefaultsAndKeepsUnknownThemes) {
  // An empty object reads as the system theme.
  EXPECT_EQ(read_preferences(Json::object())->theme, "system");
  // Any string theme is kept as given, and unknown members are ignored.
  EXPECT_EQ(read_preferences(record_json(R"({"theme":"purple","x":1})"))->theme, "purple");
  // Unlike the other preference members, a theme of the wrong type fails the whole read.
  EXPECT_FALSE(read_preferences(record_json(R"({"theme":1})")).has_value());
  Preferences dark;
  dark.theme = "dark";
  // Only theme is written when every other preference is at its default.
  EXPECT_EQ(to_json(dark).dump(), R"({"theme":"dark"})");
}

TEST(PreferencesReading, KeepsOnlyTheOfferedPreselectionAges) {
  struct Case {
    const char* json;
    std::optional<std::uint32_t> days;
    const char* written;
  };
  // Only some day counts are kept. 7 and 90 are accepted, while 8, a negative number, a string and
  // null all read as absent without failing, and an absent count is not written.
  const Case cases[] = {
      {R"({"theme":"dark"})", std::nullopt, R"({"theme":"dark"})"},
      {R"({"theme":"dark","preselectUnusedForDays":7})", 7, R"({"theme":"dark","preselectUnusedForDays":7})"},
      {R"({"preselectUnusedForDays":90})", 90, R"({"theme":"system","preselectUnusedForDays":90})"},
      {R"({"preselectUnusedForDays":8})", std::nullopt, R"({"theme":"system"})"},
      {R"({"preselectUnusedForDays":-7})", std::nullopt, R"({"theme":"system"})"},
      {R"({"preselectUnusedForDays":"30"})", std::nullopt, R"({"theme":"system"})"},
      {R"({"preselectUnusedForDays":null})", std::nullopt, R"({"theme":"system"})"},
  };
  for (const Case& c : cases) {
    const auto preferences = read_preferences(record_json(c.json));
    ASSERT_TRUE(preferences.has_value()) << c.json;
    EXPECT_EQ(preferences->preselect_unused_for_days, c.days) << c.json;
    EXPECT_EQ(to_json(*preferences).dump(), c.written) << c.json;
  }
}

TEST(PreferencesReading, KeepsOnlyTheOfferedTrashKeepAges) {
  const struct {
    const char* json;
    std::optional<std::uint32_t> days;
    const char* written;
  } cases[] = {
      {R"({"deleteTrashedAfterDays":1})", 1, R"({"theme":"system","deleteTrashedAfterDays":1})"},
      {R"({"deleteTrashedAfterDays":30,"theme":"dark"})", 30, R"({"theme":"dark","deleteTrashedAfterDays":30})"},
      {R"({"deleteTrashedAfterDays":0})", std::nullopt, R"({"theme":"system"})"},
      {R"({"deleteTrashedAfterDays":90})", std::nullopt, R"({"theme":"system"})"},
      {R"({"deleteTrashedAfterDays":"7"})", std::nullopt, R"({"theme":"system"})"},
  };
  for (const auto& c : cases) {
    const auto preferences = read_preferences(record_json(c.json));
    ASSERT_TRUE(preferences.has_value()) << c.json;
    EXPECT_EQ(preferences->delete_trashed_after_days, c.days) << c.json;
    EXPECT_EQ(to_json(*preferences).dump(), c.written) << c.json;
  }
}

TEST(PreferencesReading, KeepsTurnedOffKindGroupsAndOmitsNone) {
  // Non-string entries in the list are dropped, and the remaining strings keep their order.
  const auto read = read_preferences(record_json(R"({"theme":"light","disabledKindGroups":["rust",3,"go"]})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->disabled_kind_groups, (std::vector<std::string>{"rust", "go"}));
  EXPECT_EQ(to_json(*read).dump(), R"({"theme":"light","disabledKindGroups":["rust","go"]})");
  // A malformed member reads as the default rather than failing the data file.
  const auto malformed = read_preferences(record_json(R"({"disabledKindGroups":"rust"})"));
  ASSERT_TRUE(malformed.has_value());
  EXPECT_TRUE(malformed->disabled_kind_groups.empty());
}

TEST(PreferencesReading, ScanOnOpenIsOnUnlessTurnedOffAndWrittenOnlyWhenOff) {
  const struct {
    const char* json;
    bool scan_on_open;
    const char* written;
  } cases[] = {
      {R"({"theme":"dark"})", true, R"({"theme":"dark"})"},
      {R"({"scanOnOpen":false})", false, R"({"theme":"system","scanOnOpen":false})"},
      {R"({"scanOnOpen":true})", true, R"({"theme":"system"})"},
      {R"({"scanOnOpen":null})", true, R"({"theme":"system"})"},
      {R"({"scanOnOpen":0})", true, R"({"theme":"system"})"},
      {R"({"scanOnOpen":false,"deleteTrashedAfterDays":7})", false,
       R"({"theme":"system","deleteTrashedAfterDays":7,"scanOnOpen":false})"},
  };
  for (const auto& c : cases) {
    const auto preferences = read_preferences(record_json(c.json));
    ASSERT_TRUE(preferences.has_value()) << c.json;
    EXPECT_EQ(preferences->scan_on_open, c.scan_on_open) << c.json;
    EXPECT_EQ(to_json(*preferences).dump(), c.written) << c.json;
  }
}

TEST(PreferencesReading, KeepsTheNeverSuggestedPathsLastAndOmitsNone) {
  // neverSuggest drops non-string entries as disabledKindGroups does, and it is written after
  // scanOnOpen.
  const auto read = read_preferences(
      record_json(R"({"neverSuggest":["/p/app",7,"/p/web/node_modules"],"scanOnOpen":false,"theme":"dark"})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->never_suggest, (std::vector<std::string>{"/p/app", "/p/web/node_modules"}));
  EXPECT_EQ(to_json(*read).dump(),
            R"({"theme":"dark","scanOnOpen":false,"neverSuggest":["/p/app","/p/web/node_modules"]})");
  // A string, a null and an empty array all read as an empty list and write nothing.
  for (const char* other : {R"({"neverSuggest":"/p/app"})", R"({"neverSuggest":null})", R"({"neverSuggest":[]})"}) {
    const auto preferences = read_preferences(record_json(other));
    ASSERT_TRUE(preferences.has_value()) << other;
    EXPECT_TRUE(preferences->never_suggest.empty()) << other;
    EXPECT_EQ(to_json(*preferences).dump(), R"({"theme":"system"})") << other;
  }
}

TEST(ScanItemWriting, WritesTheKindLastAndOnlyWhenPresent) {
  // Only id, path and category are set, and every other member keeps its default.
  ScanItem item;
  item.id = "x";
  item.path = "/p/target";
  item.category = ScanCategory::BuildOutput;
  EXPECT_FALSE(to_json(item)->contains("kind"));
  item.kind = "cargo";
  item.path_ino = 5;
  const Json json = *to_json(item);
  EXPECT_EQ(json["category"], "buildOutput");
  // The key before end is the last member written, so this shows kind stays last even with pathIno
  // set.
  EXPECT_EQ(std::prev(json.end()).key(), "kind");
  EXPECT_EQ(json["kind"], "cargo");
}

TEST(ScanItemWriting, WritesTheIdentityStampLastAndOnlyWhenPresent) {
  ScanItem item = minimal_item();
  item.kind = "cargo";
  // record_identity stores the identity on the item, here with only the birth-time stamp set.
  record_identity(item, identity(2049, 77, 1'700'000'000'123'456'789ULL));
  Json json = *to_json(item);
  EXPECT_EQ(json["pathDev"], 2049u);
  EXPECT_EQ(json["pathIno"], 77u);
  // The birth-time stamp is written after kind, as the very last member.
  EXPECT_EQ(std::prev(json.end()).key(), "pathBirthTimeNs");
  EXPECT_EQ(json["pathBirthTimeNs"], 1'700'000'000'123'456'789ULL);
  EXPECT_FALSE(json.contains("pathGeneration"));

  // Recording a second identity replaces the first, so the earlier birth time is cleared rather
  // than kept.
  record_identity(item, identity(2049, 77, std::nullopt, 4242));
  json = *to_json(item);
  EXPECT_FALSE(json.contains("pathBirthTimeNs"));
  EXPECT_EQ(std::prev(json.end()).key(), "pathGeneration");
  EXPECT_EQ(recorded_identity(item), (identity(2049, 77, std::nullopt, 4242)));

  // Without an inode the item has no recorded identity, even though its device is still set.
  item.path_ino.reset();
  EXPECT_EQ(recorded_identity(item), std::nullopt);
}

TEST(ReclaimRecordJson, WritesTheFoldersIdentityLastAndReadsItBack) {
  ReclaimRecord record{
      "abc", 99, "/p/node_modules", ScanCategory::NodeModules, 512, true, {}, "/t/files/node_modules", 100, {}, {}, {}};
  const std::string before = to_json(record)->dump();
  record.identity = identity(18446744073709551615ULL, 5, 1'000'000'007ULL);
  // The identity is appended at the very end, and the all-ones device shows that the full unsigned
  // 64-bit range is written without a sign.
  EXPECT_EQ(to_json(record)->dump(),
            before.substr(0, before.size() - 1) +
                R"(,"pathDev":18446744073709551615,"pathIno":5,"pathBirthTimeNs":1000000007})");
  EXPECT_EQ(read_reclaim_record(*to_json(record)), record);
  // A generation of zero is still written, so zero is not treated as absent.
  record.identity = identity(1, 5, std::nullopt, 0);
  EXPECT_EQ(std::prev(to_json(record)->end()).key(), "pathGeneration");
  EXPECT_EQ(read_reclaim_record(*to_json(record)), record);
}

TEST(ReclaimRecordJson, WritesTheKindLastOnlyWhenPresentAndReadsItBack) {
  ReclaimRecord record{"abc", 99, "/p/target", ScanCategory::BuildOutput, 512, true, {}, "/t/files/target", {},
                       {},    {}, {}};
  record.identity = identity(7, 5);
  EXPECT_FALSE(to_json(record)->contains("kind"));
  record.kind = "cargo";
  const Json json = *to_json(record);
  EXPECT_EQ(std::prev(json.end()).key(), "kind");
  EXPECT_EQ(json.at("kind"), "cargo");
  EXPECT_EQ(read_reclaim_record(json), record);

  const std::string base = R"({"itemId":"i","timestampMs":5,"path":"/x","category":"buildOutput","sizeBytes":1,)"
                           R"("success":true)";
  // A null kind and a missing kind both read as absent, but a number fails the whole read.
  EXPECT_EQ(read_reclaim_record(record_json((base + R"(,"kind":null})").c_str()))->kind, std::nullopt);
  EXPECT_EQ(read_reclaim_record(record_json((base + "}").c_str()))->kind, std::nullopt);
  EXPECT_FALSE(read_reclaim_record(record_json((base + R"(,"kind":7})").c_str())).has_value());
}

TEST(ReclaimRecordReading, IdentityNeedsDeviceAndInodeAndRefusesBadTypes) {
  const std::string base = R"({"itemId":"i","timestampMs":5,"path":"/x","category":"nodeModules","sizeBytes":1,)"
                           R"("success":true)";
  struct Case {
    const char* members;
    std::optional<DirIdentity> identity;  // nothing: read, without an identity
    bool readable;
  };
  // An identity is formed only when both pathDev and pathIno are present. With either one missing
  // or null, the record still reads without an identity, but a member of the wrong type or sign
  // fails the whole record.
  const Case cases[] = {
      {"", std::nullopt, true},
      {R"(,"pathDev":3,"pathIno":4)", identity(3, 4), true},
      {R"(,"pathDev":3,"pathIno":4,"pathGeneration":9)", identity(3, 4, std::nullopt, 9), true},
      {R"(,"pathDev":3,"pathBirthTimeNs":9)", std::nullopt, true},
      {R"(,"pathDev":null,"pathIno":4)", std::nullopt, true},
      {R"(,"pathDev":3,"pathIno":-4)", std::nullopt, false},
      {R"(,"pathDev":3,"pathIno":4,"pathBirthTimeNs":"9")", std::nullopt, false},
      {R"(,"pathDev":3,"pathIno":4,"pathGeneration":1.5)", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto record = read_reclaim_record(record_json((base + c.members + "}").c_str()));
    ASSERT_EQ(record.has_value(), c.readable) << c.members;
    if (record) {
      EXPECT_EQ(record->identity, c.identity) << c.members;
    }
  }
}

TEST(FolderIdentity, AStampRecordedMustMatchAndAnAbsentOneIsNotAsked) {
  const DirIdentity plain = identity(1, 2);
  const DirIdentity born = identity(1, 2, 10);
  const DirIdentity reborn = identity(1, 2, 11);
  const DirIdentity generation = identity(1, 2, std::nullopt, 7);
  struct Case {
    DirIdentity expected;
    DirIdentity found;
    bool same;
  };
  // Device and inode must match. Any stamp recorded in the expected identity must be present and
  // equal in the one found, while a stamp present only in the found identity is ignored.
  const Case cases[] = {
      {plain, plain, true},
      {plain, born, true},  // recorded by a release that knew no stamp
      {born, born, true},
      {born, reborn, false},  // the inode number was handed to a new folder
      {born, plain, false},   // the stamp can no longer be read: not proven the same
      {generation, generation, true},
      {generation, identity(1, 2, std::nullopt, 8), false},
      {generation, born, false},
      {plain, identity(1, 3), false},
      {plain, identity(9, 2), false},
      {born, identity(9, 2, 10), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_same_folder(c.expected, c.found), c.same)
        << c.expected.ino << "/" << c.expected.birth_time_ns.value_or(0) << "/" << c.expected.generation.value_or(0)
        << " vs " << c.found.dev << "/" << c.found.ino << "/" << c.found.birth_time_ns.value_or(0) << "/"
        << c.found.generation.value_or(0);
  }
}

// Names are matched case-sensitively, and only strings are accepted.
TEST(CategoryReading, AcceptsExactlyTheKnownNames) {
  EXPECT_EQ(*read_category("nodeModules"), ScanCategory::NodeModules);
  EXPECT_EQ(*read_category("docker"), ScanCategory::Docker);
  EXPECT_EQ(*read_category("buildOutput"), ScanCategory::BuildOutput);
  EXPECT_EQ(*read_category("toolCache"), ScanCategory::ToolCache);
  EXPECT_FALSE(read_category("buildoutput").has_value());
  EXPECT_FALSE(read_category("NodeModules").has_value());
  EXPECT_FALSE(read_category(1).has_value());
}

TEST(ItemId, MatchesKnownHashes) {
  // The id depends on the category as well as the path.
  EXPECT_EQ(item_id(ScanCategory::NodeModules, "/a/node_modules"), "c23e68fab8071add");
  EXPECT_EQ(item_id(ScanCategory::XcodeDerivedData, "/a/node_modules"), "661bb5ab2c7cb634");
}

TEST(ItemId, KeepsLeadingZerosAndHashesPathBytesAsStored) {
  // This path hashes below 2^60, so its id starts with a zero digit.
  EXPECT_EQ(item_id(ScanCategory::XcodeArchives, "/a/27/node_modules"), "03397c7eb112e046");
  // Paths are not normalised before hashing, so a doubled slash gives a different id.
  EXPECT_NE(item_id(ScanCategory::NodeModules, "/a/b"), item_id(ScanCategory::NodeModules, "/a//b"));
}

TEST(Summary, RecomputesTotalsAndKeepsIdentity) {
  std::vector<ScanItem> items(3, minimal_item());
  items[0].size_bytes = 10;
  items[1].size_bytes = 20, items[1].safety = SafetyLevel::ReviewRecommended;
  items[2].size_bytes = 40, items[2].safety = SafetyLevel::HighRisk;
  // Scan id, times, cancelled flag and inaccessible count come from the previous summary, while
  // the count and totals are recomputed: 3 items and 10+20+40=70 bytes, split by safety into 10
  // safe, 20 review and 40 high risk.
  const ScanSummary before{9, 1, 2, 99, 99, 99, 99, 99, true, 4};
  EXPECT_EQ(recompute_summary_from_items(items, before), (ScanSummary{9, 1, 2, 3, 70, 10, 20, 40, true, 4}));
}

}  // namespace
}  // namespace quillbay::domain
