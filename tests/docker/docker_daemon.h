// A private Docker daemon for the tests of this binary: started once before
// the first case, populated with the objects private-daemon.sh lists, and
// stopped after the last (or, should the binary die, by the script's
// watchdog). The tests talk to it with Debian's own docker client.
#pragma once

#include <string>
#include <vector>

namespace quillbay::testing {

// DOCKER_HOST of the running daemon; set in this process's environment.
const std::string& docker_host();

// Runs Debian's docker client (else `docker` on the search path) against
// the daemon and returns its standard output; fails the test when it fails.
std::string docker(const std::vector<std::string>& args);

// The client the tests use, as argv[0].
const std::string& docker_client();

}  // namespace quillbay::testing
