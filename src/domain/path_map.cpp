/*
 * Rebuilds a path from its components, so "/a//b/./" goes "/" then "/a" then "/a/b"; empty text
 * gives "", and ".." stays.
 */
#include "domain/path_map.h"

namespace quillbay::domain {

std::string normal_path(std::string_view path) {
  std::string joined;
  for (const std::string_view component : path_components(path)) {
    joined = joined.empty() ? std::string(component) : join_path(joined, component);
  }
  return joined;
}

}  // namespace quillbay::domain
