// Drives the quillbay-headless executable over its pipes, as automation does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace quillbay::headless {
namespace {

using Json = nlohmann::ordered_json;

// The host as a child process with a fixture home and data folder.
class Host {
 public:
  // Starts the headless binary with its stdin and stdout on two pipes and a small environment, so
  // the host's home, data folder and Trash all lie under the test's temporary folder.
  Host(const std::string& home, const std::string& data_home) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    // The child's copies of the parent's pipe ends are closed; otherwise closing in_ later would
    // not give the child end of input.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    // GSETTINGS_BACKEND=memory selects GIO's in-memory settings backend, so the child reads no
    // real desktop settings.
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + data_home, "PATH=/usr/bin:/bin",
                                    "GSETTINGS_BACKEND=memory"};
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // A writable array, because argv takes char* rather than const char*.
    char program[] = QUILLBAY_HEADLESS_BINARY;
    char* argv[] = {program, nullptr};
    // posix_spawn reports failure through its return value, not errno, so any nonzero result
    // throws.
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }

  // If the test never reached finish, the child is killed and reaped, so no host process outlives
  // the test.
  ~Host() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // The line and its newline go out in one write; a short write fails the test and returns from
  // send.
  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The next output line as JSON, waiting up to 30 s.
  Json next() {
    // buffer_ may hold several lines, or part of one, from earlier reads; the pipe is read again
    // only when no whole line is buffered.
    for (;;) {
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        const std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return Json::parse(line);
      }
      pollfd readable{out_, POLLIN, 0};
      // The 30 s timeout turns a hung host into an exception rather than a stuck test.
      if (::poll(&readable, 1, 30000) <= 0) throw std::runtime_error("no output from the host");
      char chunk[65536];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      // A read of 0 means the host closed its output; finish relies on this to stop.
      if (n <= 0) throw std::runtime_error("the host closed its output");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Output lines up to and including the answer to request `id`.
  std::vector<Json> until_answer(const Json& id) {
    // Events and answers to other ids are kept ahead of the wanted answer, so callers can inspect
    // them; only answers carry "id".
    std::vector<Json> lines;
    do lines.push_back(next());
    while (!(lines.back().contains("id") && lines.back()["id"] == id));
    return lines;
  }

  Json call(const Json& id, const std::string& cmd, const Json& args = nullptr) {
    Json request = {{"id", id}, {"cmd", cmd}};
    // Without args the request has no "args" member at all, and host.cpp then passes null to the
    // command.
    if (!args.is_null()) request["args"] = args;
    send(request.dump());
    return until_answer(id).back();
  }

  // Closes the input and returns the remaining lines and the exit status.
  std::pair<std::vector<Json>, int> finish() {
    ::close(in_);
    // Marked closed so the destructor does not close it a second time.
    in_ = -1;
    std::vector<Json> lines;
    // Reading ends when the host closes its output or stays silent for 30 s; either way next
    // throws.
    for (;;) {
      try {
        lines.push_back(next());
      } catch (const std::runtime_error&) {
        break;
      }
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    // The exit code, or -1 when the host ended by a signal.
    return {lines, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool exited_ = false;
  std::string buffer_;
};

// Each test gets a fresh temporary folder containing a home folder; the data folder is left for
// the host to create.
class HeadlessHost : public ::testing::Test {
 protected:
  HeadlessHost() { testing::make_dirs(home); }
  testing::TempDir dir;
  // Declared after dir, so dir is already built when this path is formed from it.
  const std::string home = dir / "home";
  const std::string data_home = dir / "data";
};

TEST_F(HeadlessHost, AnswersAFreshStartAndRefusesMalformedLines) {
  Host host(home, data_home);
  // The dump keeps member order, so the settings object, with the home folder spliced in, must
  // match byte for byte.
  EXPECT_EQ(host.call(1, "get_settings").dump(),
            R"({"id":1,"ok":{"scanRoots":[],"lastScanMs":null,"preferences":{"theme":"system"},"homeFolder":")" + home +
                "\"}}");
  EXPECT_EQ(host.call("two", "get_scan_results").dump(),
            R"({"id":"two","ok":{"status":"idle","scanId":0,"items":[],"summary":null}})");
  // Malformed lines have no readable id, so their answers are read with next rather than call.
  host.send("this is not json");
  EXPECT_EQ(host.next().dump(), R"({"id":null,"error":"The request is not valid JSON."})");
  host.send(R"({"id":3,"cmd":7})");
  EXPECT_EQ(host.next().dump(), R"({"id":3,"error":"A request must be a JSON object with a text \"cmd\"."})");
  // An array parses as JSON but is not an object, so its answer carries a null id.
  host.send(R"([1,2])");
  EXPECT_EQ(host.next()["error"], "A request must be a JSON object with a text \"cmd\".");
  // The argument check happens in the command, after the host has accepted the request's shape.
  EXPECT_EQ(host.call(4, "add_scan_root").dump(),
            R"({"id":4,"error":"The command \"add_scan_root\" needs the argument \"path\" as a text."})");
  EXPECT_EQ(host.call(5, "set_preferences", {{"preferences", {{"theme", "dark"}}}}).dump(), R"({"id":5,"ok":null})");
  // Closing input leaves nothing unanswered and the host exits with 0; the preference change has
  // been written to the data file under XDG_DATA_HOME.
  auto [rest, status] = host.finish();
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(testing::exists(data_home + "/io.quillbay.Quillbay/quillbay.json"));
}

TEST_F(HeadlessHost, RefusesDeepNestingAndOverlongLinesAndKeepsServing) {
  Host host(home, data_home);
  // Far deeper than any reader accepts.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  // One level more than any reader takes, and the most it takes.
  const std::string too_deep = std::string(64, '[') + std::string(64, ']');
  // Both are placed inside the request object, which itself counts as one level.
  const std::string deepest = std::string(63, '[') + std::string(63, ']');
  struct Case {
    std::string request;
    const char* id;  // as JSON
  };
  // Each case pairs a line with the id expected back. The id is found when it comes before the
  // deep part, even inside a string holding quotes and a bracket. An "id" inside args, one after
  // the deep part, an array id, or a top-level array all give null. Of two ids, the last one
  // before the cut wins. Unclosed braces give null.
  const Case cases[] = {
      {R"({"id":)" + deep + R"(,"cmd":"get_settings"})", "null"},
      {R"({"id":1,"cmd":"add_scan_root","args":{"path":)" + deep + "}}", "1"},
      {R"({"cmd":"get_settings","id":"a \"quoted\" [id","zzz":)" + too_deep + "}", R"("a \"quoted\" [id")"},
      {R"({"args":{"id":5,"x":)" + deep + R"(},"id":6,"cmd":"get_settings"})", "null"},  // id after the nesting
      {R"({"id":7,"id":8,"zzz":)" + deep + "}", "8"},                                    // the last one, as parsed
      {R"({"id":[1],"zzz":)" + deep + "}", "null"},
      {R"([{"id":9},)" + deep + "]", "null"},
      {std::string(50000, '{'), "null"},
  };
  // The same error comes back for every case, in order, showing that the host keeps serving after
  // each refusal.
  for (const Case& c : cases) {
    host.send(c.request);
    EXPECT_EQ(host.next().dump(), std::string(R"({"id":)") + c.id + R"(,"error":"The request is nested too deeply."})")
        << c.request.substr(0, 80);
  }
  // The deepest text still read is answered as usual.
  host.send(R"({"id":10,"cmd":"get_scan_results","zzz":)" + deepest + "}");
  EXPECT_EQ(host.next()["id"], 10);
  // One byte over the 16 MiB cap made of leading spaces, so the whole line is skipped and its
  // valid request is never read.
  host.send(std::string(16 * 1024 * 1024 + 1, ' ') + R"({"id":2,"cmd":"get_settings"})");
  EXPECT_EQ(host.next().dump(), R"({"id":null,"error":"The request is too long."})");
  // A normal answer here shows that the reader resumed at the skipped line's newline.
  EXPECT_EQ(host.call(3, "get_scan_results")["ok"]["status"], "idle");
  auto [rest, status] = host.finish();
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(status, 0);
}

// The fixtures give exactly two items to find: a JavaScript project under the scan root and a
// derived-data folder in the home.
TEST_F(HeadlessHost, ScansAndReclaimsIntoTheRealTrash) {
  const std::string root = dir / "projects";
  testing::make_js_project(root + "/web", 20000, "package-lock.json");
  testing::make_derived_data(home, "App-abcdefghij", 10000);
  Host host(home, data_home);
  // Later steps need the root, so a failure here stops the test.
  ASSERT_TRUE(host.call(1, "add_scan_root", {{"path", root}}).contains("ok"));

  host.send(R"({"id":2,"cmd":"start_scan"})");
  // The scan thread may write events before the answer to start_scan.
  std::vector<Json> events;
  Json complete;
  while (complete.is_null()) {
    Json line = host.next();
    if (line.contains("id")) {
      EXPECT_EQ(line.dump(), R"({"id":2,"ok":1})");
      continue;
    }
    if (line["event"] == "scan://complete") complete = line["payload"];
    events.push_back(line);
  }
  EXPECT_EQ(events.front()["event"], "scan://progress");
  // The host reports canonical paths, so the expected path is canonicalised too, in case the
  // temporary folder passes through a symbolic link.
  EXPECT_EQ(events.front()["payload"]["currentPath"], std::filesystem::canonical(root).string());
  EXPECT_EQ(complete["status"], "completed");
  ASSERT_EQ(complete["items"].size(), 2u);
  std::string web_id;
  for (const Json& item : complete["items"]) {
    if (item["name"] == "web") web_id = item["id"];
  }

  // The reclaim moves node_modules into the freedesktop Trash under XDG_DATA_HOME: the content
  // goes to files/, and the original path goes to a .trashinfo file in info/.
  const Json reclaimed = host.call(3, "reclaim_items", {{"itemIds", {web_id}}});
  ASSERT_TRUE(reclaimed.contains("ok")) << reclaimed.dump();
  const Json record = reclaimed["ok"]["records"][0];
  EXPECT_EQ(record["success"], true) << record.dump();
  EXPECT_FALSE(testing::exists(root + "/web/node_modules"));
  EXPECT_TRUE(testing::exists(data_home + "/Trash/files/node_modules/data.bin"));
  const std::string info = testing::read_file(data_home + "/Trash/info/node_modules.trashinfo");
  EXPECT_NE(info.find("Path=" + std::filesystem::canonical(root).string() + "/web/node_modules"), std::string::npos)
      << info;
  // The reclaimed item leaves the scan results and appears in the reclaim history under the same
  // id.
  EXPECT_EQ(host.call(4, "get_scan_results")["ok"]["items"].size(), 1u);
  EXPECT_EQ(host.call(5, "get_reclaim_history")["ok"][0]["itemId"], web_id);

  // At the end of input every request already sent is answered, the
  // asynchronous ones included.
  host.send(R"({"id":6,"cmd":"get_docker_usage"})");
  host.send(R"({"id":7,"cmd":"get_settings"})");
  // Both requests were sent before input closes, and the host answers them before it exits.
  auto [rest, status] = host.finish();
  EXPECT_EQ(status, 0);
  std::vector<Json> ids;
  for (const Json& line : rest) ids.push_back(line["id"]);
  // The asynchronous answer may overtake the synchronous one, so the ids are sorted before they
  // are compared.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<Json>{6, 7}));
}

}  // namespace
}  // namespace quillbay::headless
