// Programs under test as child processes with an environment of the test's
// choosing: run to the end with captured outputs, or talked to line by line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillbay::testing {

struct Finished {
  int status = -1;  // the exit status; -1 when killed by a signal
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
