// The desktop shell: the GTK application that hosts the page and the core.
#pragma once

namespace quillbay::shell {

// Starts Quillbay's window and runs until it closes. Returns the process's
// exit status: not zero when start-up failed, after a fatal error naming
// the cause was written to standard error.
//
// --version prints the name and version and exits. --automation lets a
// WebDriver client drive the window; tests use it, nothing else does.
[[nodiscard]] int run(int argc, char** argv);

}  // namespace quillbay::shell
