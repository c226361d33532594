/*
 * Holds a background scan at a fixed point. The scan thread records its arrival and waits; the
 * test waits for that arrival, acts, then opens the gate. One mutex and condition variable guard
 * both flags.
 */
#include "support/gate.h"

#include <chrono>

namespace quillbay::testing {

void Gate::arrive_and_wait(const std::atomic<bool>* give_up) {
  std::unique_lock lock(mutex_);
  arrived_ = true;
  changed_.notify_all();
  // `give_up` is not tied to this condition variable: poll it.
  while (!open_ && !(give_up != nullptr && give_up->load())) changed_.wait_for(lock, std::chrono::milliseconds(5));
}

void Gate::wait_for_arrival() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return arrived_; });
}

void Gate::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

app::ScanRunner gated_scan_runner(Gate& gate) {
  return [&gate](const app::ScanJob& job, domain::EventSink& events) {
    // Passing the job's cancel flag means cancelling the scan frees a held thread even if the gate
    // never opens.
    gate.arrive_and_wait(job.cancel.get());
    return app::default_scan_runner()(job, events);
  };
}

}  // namespace quillbay::testing
