// The services Quillbay asks of the operating system, as small interfaces.
//
// The core declares what it needs here and never includes a platform
// header; platform/linux/ implements each interface, and a port to another
// system adds its own folder beside it. Every failure is the platform's own
// description of the problem, ready to follow a fixed prefix such as
// "Could not move to Trash: ".
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "domain/dir_identity.h"

namespace quillbay::platform {

// Why a folder was not moved to the Trash.
struct TrashFailure {
  // The path named something other than the expected folder at the moment
  // of the move; nothing was moved.
  bool path_changed = false;
  std::string message;  // the platform's description when not path_changed
};

// Where a moved folder went: its entry inside the files/ folder of the
// Trash that took it (the home Trash or a volume's own).
struct TrashedEntry {
  std::string path;
};

// Why a folder could not be put back from the Trash; nothing moved.
struct RestoreFailure {
  enum class Reason {
    NotInTrash,     // the entry is gone, is no longer a real folder, or its record names another path
    Occupied,       // something exists at the original path
    ParentMissing,  // the folder that held it is gone
    ParentChanged,  // the way to the folder that held it passes through a link, or moved during the move
    Other,          // `message` describes the system's refusal
  };
  Reason reason = Reason::Other;
  std::string message;
};

// Why a Trash entry was not deleted for good, or not entirely.
struct EraseFailure {
  enum class Reason {
    NotInTrash,   // the entry is gone, or its record names another path
    Replaced,     // the entry is not the folder that was moved there
    MountInside,  // a volume is mounted inside it; nothing was deleted
    Partial,      // some of it stays (`message` says why); so does its record
    Other,        // `message` describes the system's refusal; nothing was deleted
  };
  Reason reason = Reason::Other;
  std::string message;
};

// Moves folders to the user's Trash, where the desktop can restore them to
// their original paths, and puts them back.
class Trash {
 public:
  virtual ~Trash() = default;

  // Moves one folder to the Trash. Only the folder `expected` moves:
  // whatever else the path names at the moment of the move (a folder
  // swapped in, a link) stays where it is.
  [[nodiscard]] virtual std::expected<TrashedEntry, TrashFailure> move_to_trash(
      const std::string& path, const domain::DirIdentity& expected) = 0;

  // Whether `entry` (a TrashedEntry path) lies where this Trash keeps what
  // it moves: directly inside the files/ folder of one of the user's own
  // Trash folders. The reason, naming the place, when it lies anywhere else;
  // nothing there is touched then. holds, restore and erase refuse such an
  // entry too.
  [[nodiscard]] virtual std::expected<void, std::string> check_place(const std::string& entry) = 0;

  // Whether `entry` (a TrashedEntry path) is still a real folder in the
  // Trash whose record names `original_path` and, when `expected` is given,
  // the very folder that was moved there (see domain::is_same_folder). Reads
  // metadata and the small record only.
  [[nodiscard]] virtual bool holds(const std::string& entry, const std::string& original_path,
                                   const std::optional<domain::DirIdentity>& expected) = 0;

  // The entry in which one of the user's Trash folders holds the very folder
  // `expected` that moved there from `original_path` (the Trash's record
  // names that path), as move_to_trash named it; nothing when none does.
  // Lists the files/ folders of the Trash folders that could have taken it.
  [[nodiscard]] virtual std::optional<TrashedEntry> find_entry(const std::string& original_path,
                                                               const domain::DirIdentity& expected) = 0;

  // Puts `entry` back at `original_path` with one rename that never
  // replaces anything, then drops the Trash's record of it; only the folder
  // `holds` accepts moves. On failure both places are as they were.
  [[nodiscard]] virtual std::expected<void, RestoreFailure> restore(
      const std::string& entry, const std::string& original_path,
      const std::optional<domain::DirIdentity>& expected) = 0;

  // Deletes `entry` for good, then the Trash's record of it, when it is
  // still the folder `expected` and its record names `original_path`.
  // Never follows a link and never enters another file system. When some of
  // it stays, the record stays too, so the rest still shows in the Trash.
  [[nodiscard]] virtual std::expected<void, EraseFailure> erase(const std::string& entry,
                                                                const std::string& original_path,
                                                                const domain::DirIdentity& expected) = 0;
};

// Shows the folder that contains `path` in the file manager, with the entry
// selected.
class Reveal {
 public:
  virtual ~Reveal() = default;
  [[nodiscard]] virtual std::expected<void, std::string> reveal(const std::string& path) = 0;
};

struct ProcessResult {
  int exit_status = -1;  // meaningful when `exited`
  bool exited = false;   // false when the program was killed by a signal
  std::string standard_output;
  std::string standard_error;
};

// Runs a program from an argument vector (never through a shell), with no
// standard input and both outputs captured. The program is looked up on the
// search path when argv[0] holds no "/". A program still running after
// `timeout` is killed together with everything it started, and the run
// fails with a plain description of the time-out.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  [[nodiscard]] virtual std::expected<ProcessResult, std::string> run(const std::vector<std::string>& argv,
                                                                      std::chrono::milliseconds timeout) = 0;
};

}  // namespace quillbay::platform
