// Fixtures for scan tests: JavaScript projects under scan roots and a fake
// home with Xcode's DerivedData and Archives folders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// A Rust project in `folder`: a Cargo.toml naming the package `name` and a
// target folder holding CACHEDIR.TAG and one file of `bytes` bytes.
// Returns the target path.
std::string make_rust_project(const std::string& folder, std::size_t bytes, std::string_view name = "crate");

// A folder at `path` (created with its parents) holding one file of
// `bytes` bytes, as a tool cache. Returns the path.
std::string make_filled_folder(const std::string& path, std::size_t bytes);

// A tool cache: a filled folder as above that also holds `layout`, an entry
// of what the tool keeps there (a folder when it ends in "/", else an empty
// file; parents made). Returns the path.
std::string make_tool_cache(const std::string& path, std::size_t bytes, std::string_view layout);

// The names in `folder` in the order the file system lists them, for tests
// of orders that follow the listing.
std::vector<std::string> listing_order(const std::string& folder);

}  // namespace quillbay::testing
