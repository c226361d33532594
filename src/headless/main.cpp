// quillbay-headless: the core over JSON lines on standard input and output.
#include <iostream>

#include "app/application.h"
#include "headless/host.h"
#include "platform/app_dirs.h"
#include "platform/linux/file_manager_reveal.h"
#include "platform/linux/freedesktop_trash.h"
#include "platform/linux/process_runner.h"

int main() {
  using namespace quillbay;
  const auto paths = platform::resolve_app_paths(QUILLBAY_APP_ID);
  if (!paths) {
    std::cerr << "quillbay-headless: cannot start: " << paths.error() << '\n';
    return 1;
  }
  platform::FreedesktopTrash trash(paths->home, paths->user_data);
  platform::FileManagerReveal reveal;
  platform::LinuxProcessRunner runner;
  headless::LineWriter writer(std::cout);
  app::Application application({paths->data_file, paths->home}, {trash, reveal, runner}, writer);
  headless::serve(application, writer, std::cin);
  return 0;
}
