#include "cli/session.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/seams.h"
#include "support/app_harness.h"
#include "support/temp_dir.h"

namespace quillbay::cli {
namespace {

using namespace std::chrono_literals;

// A core on a fixture folder whose scans are run by `runner`.
struct Core {
  explicit Core(app::ScanRunner runner, std::chrono::milliseconds silence_limit)
      : events(silence_limit),
        application({dir / "data/quillbay.json", dir.path()}, {trash, reveal, processes}, events,
                    app::Seams{std::move(runner), {}, {}}) {}

  testing::TempDir dir;
  testing::FolderTrash trash{dir / "trash"};
  testing::RecordingReveal reveal;
  testing::ScriptedProcesses processes;
  ScanEvents events;
  app::Application application;
};

// Waits for scan_and_wait on another thread, so a wait without a bound fails
// the test instead of hanging it.
app::CommandResult scan_within(Core& core, std::chrono::seconds limit) {
  auto waiting = std::async(std::launch::async, [&core] { return scan_and_wait(core.application, core.events); });
  if (waiting.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the wait for the scan has no bound";
    (void)call(core.application, "cancel_scan");  // lets the stuck wait end
  }
  return waiting.get();
}

TEST(ScanAndWait, CancelsAScanThatSendsNothingForTheSilenceLimitAndSaysSo) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  // A scan stuck without a word (a network share that does not answer)
  // until it is cancelled.
  Core core(
      [cancelled](const app::ScanJob& job, domain::EventSink&) {
        while (!job.cancel->load()) std::this_thread::sleep_for(10ms);
        cancelled->store(true);
        scan::ScanOutput output;
        output.scan_id = job.scan_id;
        output.cancelled = true;
        return output;
      },
      1s);
  const auto answer = scan_within(core, 60s);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "The scan sent no news for 1 second and was cancelled.");
  core.application.wait_for_pending_commands();
  for (int i = 0; i < 500 && !cancelled->load(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(cancelled->load()) << "the stuck scan was cancelled";
}

TEST(ScanAndWait, EndsWhenTheScanIsOverEvenIfItsCompletionNeverCame) {
  // An item whose path is not UTF-8 cannot be written into the completion
  // event, so none is sent; the scan is over all the same.
  Core core(
      [](const app::ScanJob& job, domain::EventSink&) {
        domain::ScanItem item;
        item.id = "odd";
        item.category = domain::ScanCategory::XcodeDerivedData;
        item.path = "/nowhere/\xff";
        scan::ScanOutput output;
        output.items = {item};
        output.scan_id = job.scan_id;
        return output;
      },
      kScanSilenceLimit);
  const auto answer = scan_within(core, 60s);
  ASSERT_FALSE(answer.has_value()) << answer->dump();
  EXPECT_EQ(answer.error(), domain::kInvalidUtf8PathMessage) << "the results were asked for";
}

}  // namespace
}  // namespace quillbay::cli
