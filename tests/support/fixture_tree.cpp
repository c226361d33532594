/*
 * Builds fixture folders on disk for the kinds of items the scan finds, each helper returning the
 * path the scan should report. All sizes go into one data.bin file through make_filled_folder; the
 * project and cache helpers add their marker files beside it.
 */
#include "support/fixture_tree.h"

#include <dirent.h>

#include <stdexcept>
#include <utility>

#include "support/temp_dir.h"

namespace quillbay::testing {
std::string make_filled_folder(const std::string& path, std::size_t bytes) {
  make_dirs(path);
  // Zero bytes leaves the folder empty, with no data.bin.
  if (bytes > 0) write_file_of_size(path + "/data.bin", bytes);
  return path;
}

std::string make_tool_cache(const std::string& path, std::size_t bytes, std::string_view layout) {
  make_filled_folder(path, bytes);
  const std::string entry = path + "/" + std::string(layout);
  // A layout ending in a slash becomes a folder and any other becomes a file: "cache/" makes a
  // folder, "CACHEDIR.TAG" a tag file.
  if (layout.ends_with('/')) {
    make_dirs(entry);
  } else {
    // A cache tag holds its signature; any other file may be empty.
    write_file(entry, entry.ends_with("CACHEDIR.TAG") ? "Signature: 8a477f597d28d172789f06886806bc55\n" : "");
  }
  return path;
}

std::string make_rust_project(const std::string& folder, std::size_t bytes, std::string_view name) {
  write_file(folder + "/Cargo.toml", "[package]\nname = \"" + std::string(name) + "\"\nversion = \"0.1.0\"\n");
  const std::string target = make_filled_folder(folder + "/target", bytes);
  write_file(target + "/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
  return target;
}

std::string make_js_project(const std::string& folder, std::size_t node_modules_bytes, std::string_view lockfile,
                            std::string_view package_json) {
  write_file(folder + "/package.json", package_json);
  const std::string node_modules = folder + "/node_modules";
  make_filled_folder(node_modules, node_modules_bytes);
  // An empty lockfile name writes no lockfile; any other gets the text "lock".
  if (!lockfile.empty()) write_file(folder + "/" + std::string(lockfile), "lock");
  return node_modules;
}

std::string make_derived_data(const std::string& home, std::string_view name, std::size_t bytes) {
  const std::string path = home + "/Library/Developer/Xcode/DerivedData/" + std::string(name);
  make_filled_folder(path, bytes);
  return path;
}

std::string make_archive(const std::string& home, std::string_view relative, std::size_t bytes) {
  const std::string path = home + "/Library/Developer/Xcode/Archives/" + std::string(relative);
  make_filled_folder(path, bytes);
  return path;
}

// Names come in the order readdir returns them, unsorted and without "." and ".."; a folder that
// cannot be opened throws.
std::vector<std::string> listing_order(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) throw std::runtime_error("cannot list " + folder);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace quillbay::testing
