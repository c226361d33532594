// How a failed removal of a Trash entry reads as the Trash's own failure;
// shared by every Trash that deletes with posix::remove_tree_at.
#pragma once

#include "platform/services.h"
#include "posix/remove_tree.h"

namespace quillbay::platform {

inline EraseFailure erase_failure_of(const posix::RemovalFailure& failure) {
  using Reason = EraseFailure::Reason;
  switch (failure.reason) {
    case posix::RemovalFailure::Reason::Missing:
      return {Reason::NotInTrash, {}};
    case posix::RemovalFailure::Reason::Replaced:
      return {Reason::Replaced, {}};
    case posix::RemovalFailure::Reason::Partial:
      if (failure.leftovers.mount_points > 0) return {Reason::MountInside, {}};
      return {Reason::Partial, failure.leftovers.first_error};
    case posix::RemovalFailure::Reason::Other:
      break;
  }
  return {Reason::Other, failure.message};
}

}  // namespace quillbay::platform
