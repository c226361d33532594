// Makes memory allocation fail on demand, to reach the paths that handle
// running out of memory. The test binary that links this replaces the
// global operator new and delete; they behave as usual until a
// FailAllocations object exists on the calling thread.
#pragma once

namespace quillbay::testing {

// While it lives, every allocation through operator new on this thread
// throws std::bad_alloc.
class FailAllocations {
 public:
  FailAllocations();
  ~FailAllocations();
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;
};

}  // namespace quillbay::testing
