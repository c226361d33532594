/*
 * Builds the two Xcode folder paths under home and decides which paths are too important to move.
 */
#include "domain/places.h"

#include "domain/paths.h"

namespace quillbay::domain {

std::string derived_data_folder(std::string_view home) {
  return join_path(home, "Library/Developer/Xcode/DerivedData");
}

std::string archives_folder(std::string_view home) { return join_path(home, "Library/Developer/Xcode/Archives"); }

bool is_too_important_to_move(std::string_view path, std::string_view home) {
  // Two components or fewer covers "/" and "/usr"; path_is_within(home, path) holds when path is
  // the home or lies above it.
  return path_components(path).size() <= 2 || path_is_within(home, path);
}

}  // namespace quillbay::domain
