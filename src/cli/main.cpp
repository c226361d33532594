// quillbay-cli: Quillbay's commands for people at a terminal, on the same
// core and data file as the window.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <variant>

#include "app/application.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/format.h"
#include "cli/help.h"
#include "platform/system_services.h"
#include "posix/clock.h"
#include "store/store.h"

namespace {

using namespace quillbay;

int usage_error(const cli::UsageError& error) {
  const std::string program = error.command.empty() ? "quillbay-cli" : "quillbay-cli " + error.command;
  // The message may repeat words the user typed, so it is escaped before reaching the terminal.
  std::cerr << program << ": " << cli::terminal_safe(error.message) << "\nTry \"" << program << " --help\".\n";
  return cli::kExitUsage;
}

cli::Terminal terminal_facts() {
  cli::Terminal terminal;
  terminal.stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
  terminal.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  terminal.stderr_is_terminal = ::isatty(STDERR_FILENO) == 1;
  const char* no_color = std::getenv("NO_COLOR");
  // NO_COLOR counts only when set to something; set but empty, colours stay on.
  terminal.no_color = no_color != nullptr && *no_color != '\0';
  winsize size{};
  // `width` comes from standard error, where prompts go; it stays unset when standard error is not
  // a terminal.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) terminal.width = size.ws_col;
  if (terminal.stdout_is_terminal) {
    const char* columns = std::getenv("COLUMNS");
    // COLUMNS wins when it is a positive number. Unset, zero or unparsable text falls through to
    // the terminal's width, then to 80. Output that is not a terminal gets no `out_width`.
    const long from_env = columns != nullptr ? std::strtol(columns, nullptr, 10) : 0;
    winsize out_size{};
    if (from_env > 0) {
      terminal.out_width = static_cast<std::size_t>(from_env);
    } else if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &out_size) == 0 && out_size.ws_col > 0) {
      terminal.out_width = out_size.ws_col;
    } else {
      terminal.out_width = 80;
    }
  }
  return terminal;
}

// Once items move, Ctrl-C, a closed terminal or a polite kill wait until
// the moves are recorded; the program ends by itself right after.
void hold_interrupts() {
  // The signals are ignored, not deferred, and nothing restores them; the command finishes its
  // moves and exits.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal_number, SIG_IGN);
}

// A folder of its own for a scan of given folders: the data file is copied
// there, so the user's scan roots and data file stay as they were.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path.
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/quillbay-cli-XXXXXX";
    // `mkdtemp` fills in the X's in place. On failure `path_` stays empty, and `copy_of` reports
    // it.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The copy of `data_file` (none when it does not exist), or the message.
  std::expected<std::string, std::string> copy_of(const std::string& data_file) const {
    // With no copy made, the returned path names a file that does not exist yet, so the scan
    // starts from no saved data.
    if (path_.empty()) return std::unexpected("cannot create a temporary folder");
    const std::string copy = path_ + "/" + store::kDataFileName;
    std::error_code error;
    // An error from `exists` also lands in `error`, so it is reported like a failed copy.
    if (std::filesystem::exists(data_file, error)) std::filesystem::copy_file(data_file, copy, error);
    if (error) return std::unexpected("cannot copy the data file: " + error.message());
    return copy;
  }

 private:
  std::string path_;
};

// Runs each command with its arguments; help never reaches here.
struct CommandRunner {
  cli::Context& context;
  // `main` answers help itself, so this arm only satisfies `std::visit`.
  int operator()(const cli::HelpRequest&) const { return cli::kExitUsage; }
  int operator()(const cli::ScanArgs& args) const { return cli::run_scan_command(args, context); }
  int operator()(const cli::CleanArgs& args) const { return cli::run_clean_command(args, context); }
  int operator()(const cli::EmptyArgs& args) const { return cli::run_empty_command(args, context); }
  int operator()(const cli::HistoryArgs& args) const { return cli::run_history_command(args, context); }
  int operator()(const cli::RootsArgs& args) const { return cli::run_roots_command(args, context); }
  int operator()(const cli::DockerArgs& args) const { return cli::run_docker_command(args, context); }
  int operator()(const cli::UndoArgs& args) const { return cli::run_undo_command(args, context); }
  int operator()(const cli::PickArgs& args) const { return cli::run_pick_command(args, context); }
};

int run(const cli::Invocation& invocation, platform::SystemServices& system, const std::string& data_file) {
  cli::ScanEvents events;
  app::Application application({data_file, system.paths.home, system.paths.tool_environment},
                               {*system.trash, *system.reveal, *system.process_runner}, events);
  // An unreadable working folder gives an empty path here instead of an exception.
  std::error_code no_folder;
  cli::Context context{
      application,     events,           std::cin,          std::cout,
      std::cerr,       terminal_facts(), system.paths.home, std::filesystem::current_path(no_folder).string(),
      posix::now_ms(), hold_interrupts};
  return std::visit(CommandRunner{context}, invocation);
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program's own name; `std::min` keeps an `argc` of zero from starting past the end.
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  // `--version` counts only as the sole word; anywhere else the parser sees it.
  if (words.size() == 1 && (words.front() == "--version" || words.front() == "-V")) {
    std::cout << "quillbay-cli " << QUILLBAY_VERSION << '\n';
    return cli::kExitOk;
  }
  const auto invocation = cli::parse_arguments(words);
  if (!invocation) return usage_error(invocation.error());
  if (const auto* help = std::get_if<cli::HelpRequest>(&*invocation)) {
    const auto text = cli::help_text(help->command);
    if (!text) return usage_error({"", "unknown command \"" + help->command + "\""});
    std::cout << *text;
    return cli::kExitOk;
  }
  auto system = platform::make_system_services(QUILLBAY_APP_ID);
  if (!system) {
    std::cerr << "quillbay-cli: cannot start: " << system.error() << '\n';
    return cli::kExitFailed;
  }
  const std::string data_file = store::data_file_in(system->paths.app_data);
  const auto* scan = std::get_if<cli::ScanArgs>(&*invocation);
  // Only a scan of given folders uses a scratch copy. `scratch` outlives `run`, and its destructor
  // removes the folder with the copy once `main` returns.
  if (scan == nullptr || scan->roots.empty()) return run(*invocation, *system, data_file);
  const ScratchFolder scratch;
  const auto copy = scratch.copy_of(data_file);
  if (!copy) {
    std::cerr << "quillbay-cli scan: " << copy.error() << '\n';
    return cli::kExitFailed;
  }
  return run(*invocation, *system, *copy);
}
