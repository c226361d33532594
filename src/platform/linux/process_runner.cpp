#include "platform/linux/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "posix/file_system.h"
#include "posix/unique_fd.h"

extern char** environ;

namespace quillbay::platform {
namespace {

using Clock = std::chrono::steady_clock;

using Fd = posix::UniqueFd;

struct Pipe {
  Fd read_end;
  Fd write_end;
};

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(posix::error_text(errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// A started child that leads its own process group. Until it has been
// reaped, destroying it kills the whole group and reaps the child, so no
// early return leaves a zombie or a stray process.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() { kill_and_reap(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reaps the child if it has ended; true once it has been reaped.
  bool try_reap() {
    if (!reaped_) {
      pid_t done;
      do done = ::waitpid(pid_, &status_, WNOHANG);
      while (done < 0 && errno == EINTR);
      reaped_ = done == pid_;
    }
    return reaped_;
  }

  void kill_and_reap() {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

  // The wait status; meaningful once reaped.
  int status() const { return status_; }

 private:
  pid_t pid_;
  bool reaped_ = false;
  int status_ = 0;
};

// Starts argv in a new process group with standard input from /dev/null
// and the given descriptors as its standard output and error.
std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);

  // Whatever the caller blocks or ignores (a desktop process often ignores
  // SIGPIPE) must not leak into the program.
  sigset_t no_signals;
  sigset_t default_signals;
  ::sigemptyset(&no_signals);
  ::sigemptyset(&default_signals);
  ::sigaddset(&default_signals, SIGPIPE);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setsigmask(&attributes, &no_signals);
  ::posix_spawnattr_setsigdefault(&attributes, &default_signals);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const bool search_path = argv.front().find('/') == std::string::npos;
  const int error = search_path ? ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ)
                                : ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(posix::error_text(error));
  return pid;
}

// Milliseconds left until `deadline`, rounded up; 0 once it has passed.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 60'000 ? 60'000 : static_cast<int>(left.count());
}

enum class Drained { AllRead, TimedOut };

// Reads both pipes as data arrives until each reaches end of file, so a
// program that fills one pipe while the other is empty never blocks.
std::expected<Drained, std::string> drain(Fd& out, Fd& err, std::string& out_text, std::string& err_text,
                                          Clock::time_point deadline) {
  std::array<char, 65536> buffer;
  while (out || err) {
    const int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) return Drained::TimedOut;
    std::array<pollfd, 2> fds{{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(posix::error_text(errno));
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      Fd& fd = i == 0 ? out : err;
      std::string& text = i == 0 ? out_text : err_text;
      const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();  // a closed fd has the value -1, which poll skips
      }
    }
  }
  return Drained::AllRead;
}

// Waits for the child to end after it closed its outputs.
bool wait_until(Child& child, Clock::time_point deadline) {
  int pause_ms = 1;
  while (!child.try_reap()) {
    const int left = remaining_ms(deadline);
    if (left == 0) return false;
    ::poll(nullptr, 0, std::min(pause_ms, left));
    pause_ms = std::min(pause_ms * 2, 20);
  }
  return true;
}

std::string describe(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  if (count % 1000 == 0) {
    const auto seconds = count / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  return std::to_string(count) + (count == 1 ? " millisecond" : " milliseconds");
}

}  // namespace

std::expected<ProcessResult, std::string> LinuxProcessRunner::run(const std::vector<std::string>& argv,
                                                                  std::chrono::milliseconds timeout) {
  if (argv.empty()) return std::unexpected("no program to run");
  const Clock::time_point deadline = Clock::now() + timeout;

  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());

  const auto pid = spawn(argv, out_pipe->write_end.get(), err_pipe->write_end.get());
  if (!pid) return std::unexpected(pid.error());
  Child child(*pid);
  out_pipe->write_end.reset();
  err_pipe->write_end.reset();

  ProcessResult result;
  const auto drained =
      drain(out_pipe->read_end, err_pipe->read_end, result.standard_output, result.standard_error, deadline);
  if (!drained) return std::unexpected(drained.error());
  if (*drained == Drained::TimedOut || !wait_until(child, deadline)) {
    child.kill_and_reap();
    return std::unexpected("the command did not finish within " + describe(timeout));
  }

  if (WIFEXITED(child.status())) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(child.status());
  }
  return result;
}

}  // namespace quillbay::platform
