// Fixtures made by the real tools (cmake, python3, cargo, go), so that a
// test sees the very layout a user's tool leaves behind.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbay::testing {

// The program's path when it is on PATH.
std::optional<std::string> find_program(const std::string& name);

// Runs `argv` (the program found on PATH) in `folder` with the process's
// environment plus `extra` (name, value) pairs, and waits for it. Throws
// with the program's output when it cannot start or exits with a failure.
void run_tool(const std::vector<std::string>& argv, const std::string& folder,
              const std::vector<std::pair<std::string, std::string>>& extra = {});

}  // namespace quillbay::testing
