// Programs under test as child processes with an environment of the test's
// choosing: run to the end with captured outputs, or talked to line by line.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace quillbay::testing {

struct Finished {
  int status = -1;  // the exit status; -1 when killed by a signal
  int signal = 0;   // the signal that killed it; 0 when it exited
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program's path) with exactly `env`, standard
// input reading `input`, and waits for it to end.
Finished run_to_end(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& input = {});

// Runs `argv` with standard input, output and error all on a new
// pseudo-terminal 100 columns wide, as at an interactive terminal. Once the
// output holds `prompt`, types `answer`. `out` is everything the terminal
// showed (the typed answer echoed too); `err` stays empty.
Finished run_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& prompt = {}, const std::string& answer = {});

// A step of a conversation on a terminal: once the output since the
// previous step holds `wait_for`, `keys` are typed, then `signal` (when not
// 0) is sent to the program.
struct TerminalStep {
  std::string wait_for;
  std::string keys;
  int signal = 0;
};

struct TerminalSession {
  Finished finished;       // `out`: everything the terminal showed
  termios modes_before{};  // the terminal's modes as the program started
  termios modes_after{};   // and after it ended
  bool all_steps_taken = false;
};

// Runs `argv` on a new pseudo-terminal of 100 columns and 40 rows, as
// run_on_terminal does, taking the steps in order.
TerminalSession converse_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                     const std::vector<TerminalStep>& steps);

// A child whose standard input and output are pipes held by the test;
// standard error is dropped. Killed when destroyed if still running.
class LineChild {
 public:
  LineChild(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~LineChild();
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;

  void write_line(const std::string& line);
  // The next line of output, waiting up to 60 s; throws when none comes.
  std::string read_line();
  // Closes the child's input and waits for it to end; its exit status.
  int finish();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace quillbay::testing
