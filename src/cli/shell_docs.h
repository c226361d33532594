// The parts of the shell completions and of the manual page that come from
// the option table, filled into their templates at build time.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbay::cli {

// The text for `@TOKEN@` in the template `file` ("quillbay-cli.bash",
// "_quillbay-cli" or "quillbay-cli.1"); nothing for an unknown pair.
std::optional<std::string> shell_docs_part(std::string_view file, std::string_view token);

// `text` with every `@TOKEN@` replaced by `file`'s part or by its value in
// `given` (such as the build's PROJECT_VERSION), or the message naming a
// token that has neither.
std::expected<std::string, std::string> fill_template(std::string_view file, std::string_view text,
                                                      const std::vector<std::pair<std::string, std::string>>& given);

}  // namespace quillbay::cli
