#include "headless/line_writer.h"

namespace quillbay::headless {

void LineWriter::write(const domain::Json& line) {
  // Replace rather than throw on text that is not UTF-8: a reply must go out.
  const std::string text = line.dump(-1, ' ', false, domain::Json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  out_ << text << '\n';
  out_.flush();
}

void LineWriter::emit(std::string_view name, const domain::Json& payload) {
  domain::Json line = domain::Json::object();
  line["event"] = name;
  line["payload"] = payload;
  write(line);
}

}  // namespace quillbay::headless
