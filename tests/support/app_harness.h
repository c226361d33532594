// A Quillbay core on a fixture home and data folder, driven through the
// command table exactly as the front ends drive it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/seams.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace quillbay::testing {

using domain::Json;

// Moves folders into a "trash" folder of the fixture by renaming them to
// "<n>-<name>", n counting the moves from 0. Like the real Trash, it checks
// what arrived and puts back anything but the expected folder. It holds an
// entry while a folder is there and was moved from that original path, and
// puts it back with a rename that never replaces anything.
class FolderTrash final : public platform::Trash {
 public:
  explicit FolderTrash(std::string folder) : folder_(std::move(folder)) {}
  std::expected<platform::TrashedEntry, platform::TrashFailure> move_to_trash(
      const std::string& path, const domain::DirIdentity& expected) override;
  // Accepts entries directly inside its folder.
  std::expected<void, std::string> check_place(const std::string& entry) override;
  bool holds(const std::string& entry, const std::string& original_path,
             const std::optional<domain::DirIdentity>& expected) override;
  // Finds a folder it moved from `original_path` and holds still.
  std::optional<platform::TrashedEntry> find_entry(const std::string& original_path,
                                                   const domain::DirIdentity& expected) override;
  std::expected<void, platform::RestoreFailure> restore(const std::string& entry, const std::string& original_path,
                                                        const std::optional<domain::DirIdentity>& expected) override;
  // Deletes the entry with the real race-safe removal.
  std::expected<void, platform::EraseFailure> erase(const std::string& entry, const std::string& original_path,
                                                    const domain::DirIdentity& expected) override;
  // Where the n-th moved folder is now.
  std::string entry(std::size_t n) const;
  std::vector<std::string> moved;  // original paths, in order
  std::optional<std::string> fail_with;
  bool throw_after_move = false;  // a fault right after a successful move

 private:
  std::string folder_;
};

class RecordingReveal final : public platform::Reveal {
 public:
  std::expected<void, std::string> reveal(const std::string& path) override {
    revealed.push_back(path);
    return {};
  }
  std::vector<std::string> revealed;
};

// Answers every program run from `respond`; by default no program exists.
class ScriptedProcesses final : public platform::ProcessRunner {
 public:
  using Response =
      std::function<std::expected<platform::ProcessResult, std::string>(const std::vector<std::string>& argv)>;
  std::expected<platform::ProcessResult, std::string> run(const std::vector<std::string>& argv,
                                                          std::chrono::milliseconds) override {
    if (respond) return respond(argv);
    return std::unexpected("No such file or directory");
  }
  Response respond;
};

class AppHarness {
 public:
  // The core moves folders with `trash` (which must outlive the harness)
  // when given, otherwise with the FolderTrash below.
  explicit AppHarness(app::Seams seams = {}, platform::Trash* trash = nullptr);
  ~AppHarness();

  // Runs a command and waits for its reply.
  app::CommandResult call(const std::string& name, const Json& args = nullptr);
  Json ok(const std::string& name, const Json& args = nullptr);  // fails the test on an error
  std::string error(const std::string& name, const Json& args = nullptr);

  // Starts a scan and waits for its completion event.
  Json scan();
  // Restarts the core on the same files, as after quitting; earlier events
  // are forgotten.
  void restart(app::Seams seams = {});

  TempDir dir;
  const std::string home;
  const std::string data_file;
  RecordingSink sink;
  FolderTrash trash;
  RecordingReveal reveal;
  ScriptedProcesses processes;
  std::unique_ptr<app::Application> application;

 private:
  platform::Trash* trash_in_use_;
};

}  // namespace quillbay::testing
