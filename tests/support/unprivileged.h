// Runs a piece of a test as the unprivileged user "nobody".
//
// Tests run as root, and root reads every folder whatever its permissions,
// so a case that needs an unreadable folder runs in a forked child that
// drops to nobody first. The child's answer comes back as a string.
#pragma once

#include <functional>
#include <string>

namespace quillbay::testing {

// Runs `body` in a child process as nobody (or as the current user when the
// tests do not run as root) and returns what it returned. Fails the calling
// test when the child cannot drop its privileges or crashes.
std::string run_unprivileged(const std::function<std::string()>& body);

}  // namespace quillbay::testing
