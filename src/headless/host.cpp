#include "headless/host.h"

#include <string>

namespace quillbay::headless {
namespace {

using domain::Json;

Json answer(const Json& id, const app::CommandResult& result) {
  Json line = Json::object();
  line["id"] = id;
  if (result) {
    line["ok"] = *result;
  } else {
    line["error"] = result.error();
  }
  return line;
}

}  // namespace

void handle_line(app::Application& application, LineWriter& writer, std::string_view line) {
  Json request;
  try {
    request = Json::parse(line);
  } catch (const Json::exception&) {
    writer.write(answer(nullptr, std::unexpected("The request is not valid JSON.")));
    return;
  }
  const Json id = request.is_object() && request.contains("id") ? request["id"] : Json(nullptr);
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    writer.write(answer(id, std::unexpected("A request must be a JSON object with a text \"cmd\".")));
    return;
  }
  const Json args = request.contains("args") ? request["args"] : Json(nullptr);
  application.dispatch(request["cmd"].get<std::string>(), args,
                       [&writer, id](app::CommandResult result) { writer.write(answer(id, result)); });
}

void serve(app::Application& application, LineWriter& writer, std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    handle_line(application, writer, line);
  }
  application.wait_for_pending_commands();
}

}  // namespace quillbay::headless
