/*
 * Compares two folder identities, choosing the stamp to check from the expected one.
 */
#include "domain/dir_identity.h"

namespace quillbay::domain {

bool is_same_folder(const DirIdentity& expected, const DirIdentity& found) {
  if (expected.dev != found.dev || expected.ino != found.ino) return false;
  // A found identity without a birth time never matches one recorded with it.
  if (expected.birth_time_ns) return found.birth_time_ns == expected.birth_time_ns;
  if (expected.generation) return found.generation == expected.generation;
  return true;
}

}  // namespace quillbay::domain
