/*
 * Checks raise_open_file_limit in an unprivileged process: with the open-file limit set to soft 64
 * and hard 512, the call must lift the soft limit to 512 and leave the hard one as it was.
 */
#include "platform/process_limits.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "support/unprivileged.h"

namespace quillbay::platform {
namespace {

TEST(ProcessLimits, RaisesTheSoftOpenFileLimitToTheHardOne) {
  const std::string answer = testing::run_unprivileged([] {
    const rlimit low{64, 512};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("setrlimit failed");
    raise_open_file_limit();
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    return std::to_string(now.rlim_cur) + "/" + std::to_string(now.rlim_max);
  });
  EXPECT_EQ(answer, "512/512");
}

}  // namespace
}  // namespace quillbay::platform
