// quillbay-cli-docs: fills a template of the shell completions or of the
// manual page with the parts made from the option table. Run by the build:
//   quillbay-cli-docs FILE TEMPLATE OUTPUT [TOKEN=VALUE...]
// FILE names the template's kind ("quillbay-cli.bash", "_quillbay-cli",
// "quillbay-cli.1").
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/shell_docs.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: quillbay-cli-docs FILE TEMPLATE OUTPUT [TOKEN=VALUE...]\n";
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> given;
  for (int i = 4; i < argc; ++i) {
    const std::string word = argv[i];
    const auto equals = word.find('=');
    if (equals == std::string::npos) {
      std::cerr << "quillbay-cli-docs: not TOKEN=VALUE: " << word << '\n';
      return 2;
    }
    given.emplace_back(word.substr(0, equals), word.substr(equals + 1));
  }
  std::ifstream in(argv[2]);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "quillbay-cli-docs: cannot read " << argv[2] << '\n';
    return 1;
  }
  const auto filled = quillbay::cli::fill_template(argv[1], text.str(), given);
  if (!filled) {
    std::cerr << "quillbay-cli-docs: " << filled.error() << '\n';
    return 1;
  }
  std::ofstream out(argv[3], std::ios::trunc);
  out << *filled;
  out.close();
  if (!out) {
    std::cerr << "quillbay-cli-docs: cannot write " << argv[3] << '\n';
    return 1;
  }
  return 0;
}
