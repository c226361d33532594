// Deletes folders for good the way Quillbay deletes what it moved to the
// Trash: each with the race-safe removal relative to folder descriptors, on
// the removal's own threads. Driven by bench/delete-run.
//
//     delete_bench FOLDER...
#include <fcntl.h>

#include <cstdio>
#include <string>

#include "domain/paths.h"
#include "posix/file_system.h"
#include "posix/remove_tree.h"
#include "posix/unique_fd.h"

int main(int argc, char** argv) {
  using namespace quillbay;
  const unsigned threads = posix::removal_threads();
  for (int i = 1; i < argc; ++i) {
    const std::string folder = argv[i];
    const auto parent = domain::parent_path(folder);
    const auto identity = posix::dir_identity(folder);
    if (!parent || !identity) {
      std::fprintf(stderr, "delete_bench: %s is not a folder\n", folder.c_str());
      return 1;
    }
    const posix::UniqueFd parent_fd(::open(parent->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const auto removed =
        posix::remove_tree_at(parent_fd.get(), std::string(domain::last_component(folder)), *identity, threads);
    if (!removed) {
      std::fprintf(stderr, "delete_bench: %s was not removed whole: %s\n", folder.c_str(),
                   removed.error().message.c_str());
      return 1;
    }
  }
  return 0;
}
