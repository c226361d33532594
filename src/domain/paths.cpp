/*
 * Splits a path into components and builds equality, containment, parent, last component and join
 * on that list, so separators and "." never affect a comparison. An absolute path's list begins
 * with "/", which keeps it apart from the same path without the leading separator.
 */
#include "domain/paths.h"

#include <algorithm>

namespace quillbay::domain {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> components;
  if (is_absolute_path(path)) components.emplace_back("/");
  std::size_t start = 0;
  // Runs one step past the last separator so the text after it is taken. The empty pieces before a
  // leading "/", from "//" and after a trailing "/" are skipped: "/a//b/" gives "/", "a", "b", and
  // "" gives nothing.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }
  return components;
}

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool paths_equal(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

bool path_is_within(std::string_view path, std::string_view root) {
  const auto path_parts = path_components(path);
  const auto root_parts = path_components(root);
  // Root's components must be a prefix of path's: "/a/bc" against "/a/b" compares "bc" with "b"
  // and fails.
  return root_parts.size() <= path_parts.size() && std::equal(root_parts.begin(), root_parts.end(), path_parts.begin());
}

bool has_parent_reference(std::string_view path) {
  const auto parts = path_components(path);
  return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string joined(base);
  // Adds a separator only when base lacks one, so "/" and "a" give "/a", not "//a".
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::string_view last_component(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back() == "/") return {};
  return parts.back();
}

std::optional<std::string> parent_path(std::string_view path) {
  const auto parts = path_components(path);
  // "/" and a single relative name each have one component and so have no parent.
  if (parts.size() < 2) return std::nullopt;
  std::string parent(parts.front());
  // Rebuilds from the first component up to the next-to-last: "/a/b/" gives "/" then "/a". For
  // "/a" the loop does not run, and "/" is the parent.
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) parent = join_path(parent, parts[i]);
  return parent;
}

bool is_within_any(std::string_view canonical_path, const std::vector<std::string>& canonical_roots) {
  return std::any_of(canonical_roots.begin(), canonical_roots.end(),
                     [canonical_path](const std::string& root) { return path_is_within(canonical_path, root); });
}

}  // namespace quillbay::domain
