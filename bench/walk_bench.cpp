// walk_bench: measures folder trees with the walks of the scanners.
//
//   walk_bench [--workers N] [--exclusive] TREE...
//
// Sizes each tree with dir_size (or exclusive_dir_bytes), one after the
// other as a scan does, with N workers per call (default: the walk's own)
// and prints one line per tree:
// "<bytes>\t<unreadable>\t<path>". Timing is left to the caller.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "walk/walk.h"

int main(int argc, char** argv) {
  bool exclusive = false;
  unsigned workers = quillbay::walk::kDefaultWorkers;
  std::vector<std::string> trees;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--exclusive") {
      exclusive = true;
    } else if (arg == "--workers" && i + 1 < argc) {
      workers = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "walk_bench: unknown option %s\n", argv[i]);
      return 2;
    } else {
      trees.emplace_back(arg);
    }
  }
  const std::atomic<bool> never{false};
  for (const std::string& tree : trees) {
    if (exclusive) {
      std::printf("%llu\t0\t%s\n",
                  static_cast<unsigned long long>(quillbay::walk::exclusive_dir_bytes(tree, never, workers)),
                  tree.c_str());
    } else {
      const quillbay::walk::DirSize size = quillbay::walk::dir_size(tree, never, workers);
      std::printf("%llu\t%llu\t%s\n", static_cast<unsigned long long>(size.bytes),
                  static_cast<unsigned long long>(size.unreadable), tree.c_str());
    }
  }
  return 0;
}
