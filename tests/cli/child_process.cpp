/*
 * Starts programs under test with posix_spawn and an exact environment, then talks to them in one
 * of three ways. run_to_end feeds standard input from a thread and collects standard output and
 * error until the child exits. converse_on_terminal puts all three streams on a new
 * pseudo-terminal and types each step's keys once its awaited text appears. LineChild keeps pipes
 * to the child's input and output for line-by-line exchanges. All three use spawn for the
 * descriptor wiring and note_end to turn a waitpid status into Finished, and every descriptor
 * opened here carries O_CLOEXEC, so the child keeps only the dup2 copies on 0, 1 and 2.
 */
#include "cli/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace quillbay::testing {
namespace {

// The result points into `texts` and ends with the nullptr that posix_spawn needs, so `texts` must
// stay alive and unresized while the result is used; {"a", "b"} gives {"a", "b", nullptr}.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// argv and env are taken by value so that pointers() aims into copies that live until posix_spawn
// returns; posix_spawn does no PATH search, so argv[0] must be a path.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int in, int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  pid_t pid = -1;
  auto args = pointers(argv);
  auto envp = pointers(env);
  // posix_spawn returns an error number rather than setting errno; the actions are destroyed
  // before the throw, so both paths release them.
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Reads until end of file or an error; end of file comes only once every write end of the pipe is
// closed, which is why callers close their own copies first.
std::string read_all(int fd) {
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

// An exit with code 3 gives status 3 and signal 0; death by SIGKILL gives status -1 and signal
// SIGKILL.
void note_end(int status, Finished& finished) {
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  finished.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void wait_for_end(pid_t pid, Finished& finished) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  note_end(status, finished);
}

int exit_status(pid_t pid) {
  Finished finished;
  wait_for_end(pid, finished);
  return finished.status;
}

// Appends what the terminal shows within `wait_ms`; false once nothing more
// can come (the program's side is closed).
bool read_some(int terminal, std::string& out, int wait_ms) {
  // A poll timeout or poll error returns true, meaning nothing yet; only a read of zero bytes or a
  // failed read returns false.
  pollfd readable{terminal, POLLIN, 0};
  if (::poll(&readable, 1, wait_ms) <= 0) return true;
  char chunk[4096];
  const ssize_t n = ::read(terminal, chunk, sizeof chunk);
  if (n <= 0) return false;
  out.append(chunk, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

Finished run_to_end(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& input) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // After spawn the parent closes the ends the child uses; if it kept out[1] or err[1], read_all
  // would never see end of file.
  const pid_t pid = spawn(argv, env, in[0], out[1], err[1]);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The input is written while the outputs are read, so neither side waits
  // on a full pipe.
  std::thread writer([fd = in[1], &input] {
    // write may take only part of the buffer, so it loops; on an error it stops, and closing the
    // pipe gives the child end of input.
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  Finished finished;
  std::thread error_reader([&finished, fd = err[0]] { finished.err = read_all(fd); });
  finished.out = read_all(out[0]);
  error_reader.join();
  writer.join();
  ::close(out[0]);
  ::close(err[0]);
  wait_for_end(pid, finished);
  return finished;
}

Finished run_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& prompt, const std::string& answer) {
  std::vector<TerminalStep> steps;
  // Both empty means no step, so the program just runs to its end.
  if (!prompt.empty() || !answer.empty()) steps.push_back({prompt, answer});
  return converse_on_terminal(argv, env, steps).finished;
}

TerminalSession converse_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                     const std::vector<TerminalStep>& steps) {
  // O_NOCTTY keeps the test process from taking this terminal as its own; grantpt and unlockpt
  // must succeed before the other side can be opened.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) throw std::runtime_error("no pty");
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 40;
  ::ioctl(terminal, TIOCSWINSZ, &size);
  // Held open to read the terminal's modes after the program ended; its end
  // is then told by waitpid rather than by the terminal closing.
  const int child_side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (child_side < 0) throw std::runtime_error("cannot open the pty's other side");
  TerminalSession session;
  ::tcgetattr(child_side, &session.modes_before);
  const pid_t pid = spawn(argv, env, child_side, child_side, child_side);
  std::string& out = session.finished.out;
  std::size_t step = 0;
  // Where the next step's text is searched from, so output seen before the previous keys cannot
  // fire it: keys typed when out held 120 bytes make the next step search from byte 120 on.
  std::size_t step_output_start = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // An empty wait_for is found at any offset, so such a step fires at once.
    if (step < steps.size() && out.find(steps[step].wait_for, step_output_start) != std::string::npos) {
      const std::string& keys = steps[step].keys;
      // A short write here, or a failed read below, leaves ended false, so the child is killed
      // after the loop.
      if (::write(terminal, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
      if (steps[step].signal != 0) ::kill(pid, steps[step].signal);
      step_output_start = out.size();
      ++step;
      continue;
    }
    if (!read_some(terminal, out, 50)) break;
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // What the program wrote just before it ended.
  for (pollfd readable{terminal, POLLIN, 0}; ::poll(&readable, 1, 0) > 0 && read_some(terminal, out, 0);) {
  }
  note_end(status, session.finished);
  ::tcgetattr(child_side, &session.modes_after);
  session.all_steps_taken = step == steps.size();
  ::close(child_side);
  ::close(terminal);
  return session;
}

LineChild::LineChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_ = spawn(argv, env, in[0], out[1], null);
  ::close(null);
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

// Input is closed first so a child reading it sees end of input; pid_ is -1 after finish(), so a
// finished child is not killed.
LineChild::~LineChild() {
  if (in_ >= 0) ::close(in_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(out_);
}

void LineChild::write_line(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot write to the child");
  }
}

// buffer_ keeps bytes read past the last returned newline: with "a\nb" buffered, "a" is returned
// and "b" waits for its newline. End of output throws even when a partial line is buffered.
std::string LineChild::read_line() {
  for (;;) {
    const auto newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    pollfd readable{out_, POLLIN, 0};
    if (::poll(&readable, 1, 60'000) <= 0) throw std::runtime_error("no output from the child");
    char chunk[65536];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("the child closed its output");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

int LineChild::finish() {
  ::close(in_);
  in_ = -1;
  const int status = exit_status(pid_);
  pid_ = -1;
  return status;
}

}  // namespace quillbay::testing
