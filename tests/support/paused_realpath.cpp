// The replacement is declared by stdlib.h as an inline wrapper when fortified.
#undef _FORTIFY_SOURCE

#include "support/paused_realpath.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

// The one armed pause; realpath has no way to carry a context.
struct Pause {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> path;
  bool arrived = false;
  bool released = false;
};

// A function-local static, so the state exists before the first realpath call on any thread.
Pause& the_pause() {
  static Pause instance;
  return instance;
}

using RealpathFunction = char* (*)(const char*, char*);

RealpathFunction next_realpath() {
  // RTLD_NEXT finds the realpath that this definition hides; the lookup runs once and is cached.
  static const auto next = reinterpret_cast<RealpathFunction>(::dlsym(RTLD_NEXT, "realpath"));
  return next;
}

void wait_if_armed_for(const char* path) {
  Pause& p = the_pause();
  std::unique_lock lock(p.mutex);
  // Only the first matching call is held. Once arrived is set, later calls for the same path pass
  // straight through, as do calls made while unarmed or with a null path.
  if (!p.path || path == nullptr || *p.path != path || p.arrived) return;
  p.arrived = true;
  p.changed.notify_all();
  // The mutex is released while waiting, so the test thread can see the arrival and call
  // release().
  p.changed.wait(lock, [&] { return p.released; });
}

}  // namespace

extern "C" char* realpath(const char* path, char* resolved) noexcept {
  wait_if_armed_for(path);
  return next_realpath()(path, resolved);
}

namespace quillbay::testing {

PausedRealpath::PausedRealpath() = default;

// Releases first so a held thread is not left waiting, then resets every field so the next
// instance starts unarmed.
PausedRealpath::~PausedRealpath() {
  release();
  Pause& p = the_pause();
  std::lock_guard lock(p.mutex);
  p.path.reset();
  p.arrived = false;
  p.released = false;
}

void PausedRealpath::arm(const std::string& path) {
  Pause& p = the_pause();
  std::lock_guard lock(p.mutex);
  p.path = path;
  // Clearing both flags lets a new path be armed after an earlier pause was used.
  p.arrived = false;
  p.released = false;
}

bool PausedRealpath::wait_for_arrival(std::chrono::milliseconds limit) {
  Pause& p = the_pause();
  std::unique_lock lock(p.mutex);
  return p.changed.wait_for(lock, limit, [&] { return p.arrived; });
}

void PausedRealpath::release() {
  Pause& p = the_pause();
  std::lock_guard lock(p.mutex);
  p.released = true;
  p.changed.notify_all();
}

}  // namespace quillbay::testing
