// Fixtures for scan tests: JavaScript projects under scan roots, a fake
// home with Xcode's DerivedData and Archives folders, and a sink that
// records the scan's events.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "domain/event_sink.h"
#include "domain/records.h"

namespace quillbay::testing {

// A JavaScript project in `folder` (created with its parents): a
// "package.json" holding `package_json`, a node_modules folder holding one
// file of `node_modules_bytes` bytes (empty for 0) and, unless `lockfile`
// is empty, a lockfile of that name. Returns the node_modules path.
std::string make_js_project(const std::string& folder, std::size_t node_modules_bytes, std::string_view lockfile = {},
                            std::string_view package_json = "{}");

// A folder `name` in the DerivedData folder of `home`, holding one file of
// `bytes` bytes. Returns its path.
std::string make_derived_data(const std::string& home, std::string_view name, std::size_t bytes);

// A folder at `relative` inside the Archives folder of `home` (for example
// "Old.xcarchive" or "2024-05-01/App.xcarchive"), holding one file of
// `bytes` bytes. Returns its path.
std::string make_archive(const std::string& home, std::string_view relative, std::size_t bytes);

// The names in `folder` in the order the file system lists them, for tests
// of orders that follow the listing.
std::vector<std::string> listing_order(const std::string& folder);

// Records every event. A hook may run after each one, for example to raise
// a cancel flag at a chosen point of a scan. Safe to use from a scan thread.
class RecordingSink : public domain::EventSink {
 public:
  struct Event {
    std::string name;
    domain::Json payload;
  };
  // Called after the `count`-th event (counting from 1) was recorded.
  using Hook = std::function<void(std::size_t count, const Event& event)>;

  void emit(std::string_view name, const domain::Json& payload) override;

  void set_hook(Hook hook);
  // Raises `flag` when the `n`-th event arrives.
  void raise_on_event(std::size_t n, std::atomic<bool>& flag);

  std::vector<Event> events() const;
  // The payloads of the "scan://progress" events, in order.
  std::vector<domain::Json> progress() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  Hook hook_;
};

}  // namespace quillbay::testing
