// quillbay-headless: the core over JSON lines on standard input and output.
#include <unistd.h>

#include <iostream>
#include <string_view>

#include "app/application.h"
#include "headless/host.h"
#include "platform/system_services.h"
#include "store/store.h"

// --version answers before any system service starts; if the services fail to start, the message
// goes to stderr and the exit status is 1. Otherwise the Application gets the data file path, the
// home folder and the tool environment read once at start, along with the Trash, reveal and
// process services. Its events share the answers' writer.
int main(int argc, char** argv) {
  using namespace quillbay;
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "quillbay-headless " << QUILLBAY_VERSION << '\n';
    return 0;
  }
  const auto system = platform::make_system_services(QUILLBAY_APP_ID);
  if (!system) {
    std::cerr << "quillbay-headless: cannot start: " << system.error() << '\n';
    return 1;
  }
  headless::LineWriter writer(std::cout);
  app::Application application(
      {store::data_file_in(system->paths.app_data), system->paths.home, system->paths.tool_environment},
      {*system->trash, *system->reveal, *system->process_runner}, writer);
  headless::serve(application, writer, STDIN_FILENO);
  return 0;
}
