// Fixed places in the user's home that Quillbay looks in, and the places it
// must never move, shared by the scanners and the re-check before a move.
#pragma once

#include <string>
#include <string_view>

namespace quillbay::domain {

// Home joined with "Library/Developer/Xcode/DerivedData".
std::string derived_data_folder(std::string_view home);
// Home joined with "Library/Developer/Xcode/Archives".
std::string archives_folder(std::string_view home);

// Whether the canonical `path` is "/", a folder directly in "/", the home
// folder or a folder that holds it (`home` canonical too). Moving any of
// these would take the system or the user's files with it, whatever
// category an item claims to be.
bool is_too_important_to_move(std::string_view path, std::string_view home);

inline constexpr std::string_view kTooImportantMessage = "This folder is too important to move to the Trash.";

}  // namespace quillbay::domain
