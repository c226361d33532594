/*
 * Checks the template filling and the manual page's option text: tokens replaced from the option
 * table or from given values, unknown or foreign tokens rejected with their name in the message,
 * and dashes written in roff's escaped form.
 */
#include "cli/shell_docs.h"

#include <gtest/gtest.h>

namespace quillbay::cli {
namespace {

TEST(ShellDocs, FillsTokensAndLeavesOtherAtSignsAlone) {
  const auto filled =
      fill_template("quillbay-cli.bash", "a@x.org @COMMANDS@ v@PROJECT_VERSION@ @", {{"PROJECT_VERSION", "1.2"}});
  ASSERT_TRUE(filled.has_value()) << filled.error();
  EXPECT_EQ(*filled, "a@x.org scan clean pick empty history roots docker undo v1.2 @");
}

TEST(ShellDocs, AnUnknownTokenFails) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"quillbay-cli.bash", "@NOPE@"},
      {"_quillbay-cli", "@VALUES@"},  // a token of another file
      {"quillbay-cli.1", "@PROJECT_VERSION@"},
  };
  for (const auto& [file, text] : cases) {
    const auto filled = fill_template(file, text, {});
    ASSERT_FALSE(filled.has_value()) << text;
    EXPECT_NE(filled.error().find(text), std::string::npos) << filled.error();
  }
}

TEST(ShellDocs, TheManualPageEscapesDashes) {
  const auto options = shell_docs_part("quillbay-cli.1", "OPTIONS");
  ASSERT_TRUE(options.has_value());
  EXPECT_NE(options->find("\\fB\\-n\\fR, \\fB\\-\\-dry\\-run\\fR"), std::string::npos) << *options;
  EXPECT_EQ(options->find("--"), std::string::npos);
}

}  // namespace
}  // namespace quillbay::cli
