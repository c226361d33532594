// The command dispatcher: command names with arbitrary JSON arguments, on a
// core whose data folder and home are scratch folders and whose platform
// services are fakes. Every command must answer exactly once, with a
// result that writes as JSON or a message the page can show.
//
// Input: one command per line, the name, a space and the JSON arguments
// (nothing for none; text that is not JSON is sent as a JSON string). In
// the arguments "$ROOT" stands for the scratch folder, which holds a
// project at $ROOT/projects/app, and "$ITEM" for the id of its
// node_modules.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/seams.h"
#include "domain/item_id.h"
#include "domain/paths.h"
#include "domain/text.h"
#include "fuzz_support.h"
#include "posix/file_system.h"

namespace {

using namespace quillbay;
using domain::Json;

constexpr std::size_t kMaxCommands = 16;

// Moves nothing: a reclaim or restore reaching the Trash only proves it
// passed every check.
class RefusingTrash final : public platform::Trash {
 public:
  std::expected<platform::TrashedEntry, platform::TrashFailure> move_to_trash(const std::string&,
                                                                              const domain::DirIdentity&) override {
    return std::unexpected(platform::TrashFailure{false, "the fuzzing Trash moves nothing"});
  }
  std::expected<void, std::string> check_place(const std::string&) override { return {}; }
  bool holds(const std::string&, const std::string&, const std::optional<domain::DirIdentity>&) override {
    return false;
  }
  std::optional<platform::TrashedEntry> find_entry(const std::string&, const domain::DirIdentity&) override {
    return std::nullopt;
  }
  std::expected<void, platform::RestoreFailure> restore(const std::string&, const std::string&,
                                                        const std::optional<domain::DirIdentity>&) override {
    return std::unexpected(platform::RestoreFailure{platform::RestoreFailure::Reason::Other, "it moves nothing"});
  }
  std::expected<void, platform::EraseFailure> erase(const std::string&, const std::string&,
                                                    const domain::DirIdentity&) override {
    return std::unexpected(platform::EraseFailure{platform::EraseFailure::Reason::Other, "it deletes nothing"});
  }
};

class NoReveal final : public platform::Reveal {
 public:
  std::expected<void, std::string> reveal(const std::string&) override { return {}; }
};

// A Docker that is installed and answers with two rows.
class FakeDocker final : public platform::ProcessRunner {
 public:
  std::expected<platform::ProcessResult, std::string> run(const std::vector<std::string>& argv,
                                                          std::chrono::milliseconds) override {
    platform::ProcessResult result;
    result.exited = true;
    result.exit_status = 0;
    if (argv.size() > 1 && argv[1] == "system") {
      result.standard_output =
          "{\"Type\":\"Images\",\"TotalCount\":\"3\",\"Active\":\"1\",\"Size\":\"2.073GB\","
          "\"Reclaimable\":\"1.08GB (52%)\"}\n"
          "{\"Type\":\"Build Cache\",\"TotalCount\":0,\"Active\":0,\"Size\":\"0B\",\"Reclaimable\":\"0B\"}\n";
    }
    return result;
  }
};

class CompletionSink final : public domain::EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    (void)payload.dump();  // every event must be writable for the page
    if (name != domain::kCompleteEvent) return;
    {
      std::lock_guard lock(mutex_);
      completed_.insert(payload["scanId"].get<std::uint64_t>());
    }
    changed_.notify_all();
  }
  bool wait_for(std::uint64_t scan_id) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return completed_.contains(scan_id); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::uint64_t> completed_;
};

struct Sandbox {
  std::string root = fuzz::scratch_folder() + "/dispatch";
  std::string home = root + "/home";
  std::string data_folder = root + "/data";
  std::string item_id;

  Sandbox() {
    for (const std::string& folder :
         {root, home, data_folder, root + "/projects", root + "/projects/app", root + "/projects/app/node_modules"}) {
      ::mkdir(folder.c_str(), 0755);
    }
    fuzz::write_whole_file(root + "/projects/app/package.json", "{\"name\": \"app\"}");
    fuzz::write_whole_file(root + "/projects/app/node_modules/index.js", "module.exports = 1;\n");
    item_id = domain::item_id(domain::ScanCategory::NodeModules, root + "/projects/app/node_modules");
  }

  // Scans walk only scan roots inside the sandbox, never the machine's own folders.
  app::ScanRunner confined_runner() const {
    return [sandbox = root](const app::ScanJob& job, domain::EventSink& events) {
      app::ScanJob confined = job;
      std::erase_if(confined.scan_roots, [&](const std::string& scan_root) {
        const auto canonical = posix::canonicalize(scan_root);
        return !canonical || !domain::path_is_within(*canonical, sandbox);
      });
      return app::default_scan_runner()(confined, events);
    };
  }
};

std::string substitute(std::string text, std::string_view placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

Json decode_arguments(const std::string& text) {
  if (text.empty()) return nullptr;
  auto parsed = domain::parse_json_strict(text);
  if (parsed) return std::move(*parsed);
  return Json(domain::to_text_lossy(text));
}

void check_answer(const app::CommandResult& answer) {
  if (answer) {
    (void)answer->dump();
    return;
  }
  fuzz::check(!answer.error().empty(), "a command failed without a message");
  fuzz::check(domain::is_valid_utf8(answer.error()), "a message is not valid UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Sandbox sandbox;
  static RefusingTrash trash;
  static NoReveal reveal;
  static FakeDocker docker;

  fuzz::empty_folder(sandbox.data_folder);
  CompletionSink sink;
  std::vector<std::uint64_t> started_scans;
  {
    app::Seams seams;
    seams.scan_runner = sandbox.confined_runner();
    app::Application application({sandbox.data_folder + "/quillbay.json", sandbox.home}, {trash, reveal, docker}, sink,
                                 std::move(seams));

    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t count = 0; !input.empty() && count < kMaxCommands; ++count) {
      const std::size_t end = input.find('\n');
      const std::string_view line = input.substr(0, end);
      input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);

      const std::size_t space = line.find(' ');
      // Names arrive inside JSON, so they are always text.
      const std::string name = domain::to_text_lossy(line.substr(0, space));
      std::string args_text(space == std::string_view::npos ? "" : line.substr(space + 1));
      args_text = substitute(substitute(std::move(args_text), "$ROOT", sandbox.root), "$ITEM", sandbox.item_id);

      int replies = 0;
      app::CommandResult answer;
      std::mutex reply_mutex;
      application.dispatch(name, decode_arguments(args_text), [&](app::CommandResult result) {
        std::lock_guard lock(reply_mutex);
        ++replies;
        answer = std::move(result);
      });
      application.wait_for_pending_commands();
      std::lock_guard lock(reply_mutex);
      fuzz::check(replies == 1, "command \"" + name + "\" answered " + std::to_string(replies) + " times");
      check_answer(answer);
      if (name == "start_scan" && answer) started_scans.push_back(answer->get<std::uint64_t>());
    }
    for (const std::uint64_t scan_id : started_scans) {
      fuzz::check(sink.wait_for(scan_id), "scan " + std::to_string(scan_id) + " never completed");
    }
  }
  return 0;
}
