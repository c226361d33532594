/*
 * Finds programs on PATH and runs one as a child process in a given folder. Stdout and stderr go
 * to an unlinked temporary file, which is read back only on failure so that the thrown error
 * carries the tool's output.
 */
#include "support/real_tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quillbay::testing {

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, /usr/bin and /bin are searched; the first executable match wins.
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

void run_tool(const std::vector<std::string>& argv, const std::string& folder,
              const std::vector<std::pair<std::string, std::string>>& extra) {
  const auto program = find_program(argv.at(0));
  if (!program) throw std::runtime_error(argv[0] + " is not installed");
  char output_name[] = "/tmp/quillbay-tool-XXXXXX";
  const int output = ::mkstemp(output_name);
  if (output < 0) throw std::runtime_error("no temporary file for the tool's output");
  ::unlink(output_name);

  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  for (const auto& [name, value] : extra) environment.push_back(name + "=" + value);
  // Every array is built before fork, so the child allocates nothing before execve.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (std::string& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    // Status 126 marks a folder that cannot be entered and 127 a program that cannot start; either
    // one leads to the throw below.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(program->c_str(), args.data(), env.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    ::close(output);
    return;
  }
  // Reads at most 64 KiB from offset 0 with pread, because the shared file offset sits at the end
  // after the child's writes.
  std::string text(64 * 1024, '\0');
  const ssize_t got = ::pread(output, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  ::close(output);
  throw std::runtime_error(argv[0] + " failed in " + folder + ":\n" + text);
}

}  // namespace quillbay::testing
