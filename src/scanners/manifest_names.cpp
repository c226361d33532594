/*
 * Reads a project's name from the manifests in an open folder: package.json is parsed as JSON,
 * while Cargo.toml and pyproject.toml are scanned line by line for one key under one section
 * header. manifest_name tries them in that order and returns the first name found. Every file is
 * opened through read_small_file, and any failure there yields nothing rather than an error.
 */
#include "scanners/manifest_names.h"

#include <fcntl.h>
#include <unistd.h>

#include "domain/json_text.h"
#include "domain/paths.h"
#include "domain/records.h"
#include "domain/text.h"
#include "posix/file_io.h"
#include "posix/open.h"
#include "posix/unique_fd.h"

namespace quillbay::scanners {
namespace {

// A manifest larger than this is not read for its name.
constexpr std::size_t kMaxManifestBytes = 16 * 1024 * 1024;

// Strips spaces, tabs and carriage returns from both ends; the carriage return is what a CRLF file
// leaves at the end of each line split on newlines.
std::string_view trim_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The text of `"value"` or `'value'` (TOML's basic string without escapes,
// or its literal string), followed only by white space or a comment.
std::optional<std::string_view> quoted_value(std::string_view text) {
  if (text.size() < 2 || (text.front() != '"' && text.front() != '\'')) return std::nullopt;
  const char quote = text.front();
  // For `"app" # main`, end is 4, the value is `app` and the rest is a comment, so it is accepted;
  // `"a"b` is refused because `b` follows the closing quote.
  const auto end = text.find(quote, 1);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view value = text.substr(1, end - 1);
  // A backslash means an escape this reader does not decode, so the value is refused rather than
  // returned raw.
  if (quote == '"' && value.find('\\') != std::string_view::npos) return std::nullopt;
  const std::string_view rest = trim_spaces(text.substr(end + 1));
  if (!rest.empty() && !rest.starts_with('#')) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> read_small_file(int folder_fd, const char* name) {
  // O_NONBLOCK: a file swapped for a pipe since the listing must not hang the scan.
  const posix::UniqueFd file = posix::open_at(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (!file) return std::nullopt;
  auto contents = posix::read_all(file.get(), kMaxManifestBytes);
  if (!contents) return std::nullopt;
  return std::move(*contents);
}

std::optional<std::string> package_json_name(int folder_fd) {
  const auto text = read_small_file(folder_fd, "package.json");
  if (!text || !domain::is_valid_utf8(*text)) return std::nullopt;
  // A plain parse, as package managers read the file: a repeated member is
  // not an error here, the last one wins.
  const auto document = domain::parse_json(*text);
  if (!document || !document->is_object()) return std::nullopt;
  const auto name = document->find("name");
  if (name == document->end() || !name->is_string()) return std::nullopt;
  std::string value = name->get<std::string>();
  // A blank name counts as none, so manifest_name goes on to the TOML files.
  if (domain::is_blank(value)) return std::nullopt;
  return value;
}

std::optional<std::string> toml_section_name(std::string_view text, std::string_view section) {
  return toml_value(text, section, "name");
}

std::optional<std::string> toml_value(std::string_view text, std::string_view section, std::string_view key) {
  bool in_section = section.empty();
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim_spaces(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.starts_with('[')) {
      // Each header decides anew. For `package`, only the exact `[package]` matches (7 + 2 = 9
      // characters), so `[package.metadata]` or `[[package]]` leave the section.
      in_section = line.size() == section.size() + 2 && line.substr(1, section.size()) == section && line.back() == ']';
      continue;
    }
    // The key is matched as a prefix, so `names = "x"` is passed over by the '=' check that
    // follows.
    if (!in_section || !line.starts_with(key)) continue;
    const std::string_view after_key = trim_spaces(line.substr(key.size()));
    if (!after_key.starts_with('=')) continue;
    const auto value = quoted_value(trim_spaces(after_key.substr(1)));
    // The first assignment of the key in the section decides: an unquoted, escaped, invalid or
    // blank value gives nothing instead of trying a later line.
    if (!value || !domain::is_valid_utf8(*value) || domain::is_blank(*value)) return std::nullopt;
    return std::string(*value);
  }
  return std::nullopt;
}

std::optional<std::string> manifest_name(int folder_fd) {
  if (auto name = package_json_name(folder_fd)) return name;
  for (const auto& [file, section] : {std::pair{"Cargo.toml", "package"}, std::pair{"pyproject.toml", "project"}}) {
    const auto text = read_small_file(folder_fd, file);
    if (!text) continue;
    if (auto name = toml_section_name(*text, section)) return name;
  }
  return std::nullopt;
}

std::string read_project_name(std::string_view project_path) {
  const std::string_view last = domain::last_component(project_path);
  return domain::to_text_lossy(last.empty() ? project_path : last);
}

}  // namespace quillbay::scanners
