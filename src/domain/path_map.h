// Paths with a value each, looked up by nesting: which stored paths lie
// above or below a given one. Paths compare component-wise, as in paths.h.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/paths.h"

namespace quillbay::domain {

// `path` in the component-wise normal form: "/a//b/./" gives "/a/b".
std::string normal_path(std::string_view path);

// Lookups cost the path's depth or the number of paths found, not the
// number stored.
template <typename Value>
class PathMap {
 public:
  // Adds `path` with `value`; a path already present keeps its value.
  void insert(std::string_view path, Value value) { paths_.emplace(normal_path(path), std::move(value)); }

  // Whether a stored path lies strictly above `path`.
  bool holds_above(std::string_view path) const {
    for (auto parent = parent_path(normal_path(path)); parent; parent = parent_path(*parent)) {
      if (paths_.contains(*parent)) return true;
    }
    return false;
  }

  // Takes out the stored paths that lie strictly below `path` and gives
  // their values.
  std::vector<Value> take_below(std::string_view path) {
    std::string prefix = normal_path(path);
    if (!prefix.ends_with('/')) prefix += '/';
    std::vector<Value> taken;
    auto it = paths_.lower_bound(prefix);
    while (it != paths_.end() && it->first.starts_with(prefix)) {
      taken.push_back(std::move(it->second));
      it = paths_.erase(it);
    }
    return taken;
  }

 private:
  // Sorted, so the paths below one path sit together after it.
  std::map<std::string, Value> paths_;
};

}  // namespace quillbay::domain
