/*
 * Turns request lines into calls on the Application and writes one JSON answer per request through
 * the LineWriter. serve takes bounded lines from LineReader, drops blank ones and passes the rest
 * to handle_line. handle_line checks nesting depth before parsing, then checks the request's
 * shape, then dispatches. Every answer echoes the request's id. Asynchronous commands answer later
 * through the dispatch callback, so serve waits for them once input ends.
 */
#include "headless/host.h"

#include <string>

#include "headless/line_reader.h"
#include "headless/request_id.h"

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
  // Depth is checked on the raw text, before the full parser sees it; the id is then recovered by
  // a streaming read that stops at the deep part.
  if (domain::nests_deeper_than(line, domain::kMaxJsonDepth)) {
    writer.write(answer(request_id_before_nesting(line), std::unexpected("The request is nested too deeply.")));
    return;
  }
  auto parsed = domain::parse_json(line);
  if (!parsed) {
    writer.write(answer(nullptr, std::unexpected("The request is not valid JSON.")));
    return;
  }
  const Json& request = *parsed;
  // The id is echoed whatever its JSON type; a request that is not an object, or has no "id", is
  // answered with null.
  const Json id = request.is_object() && request.contains("id") ? request.at("id") : Json(nullptr);
  if (!request.is_object() || !request.contains("cmd") || !request.at("cmd").is_string()) {
    writer.write(answer(id, std::unexpected("A request must be a JSON object with a text \"cmd\".")));
    return;
  }
  const Json args = request.contains("args") ? request.at("args") : Json(nullptr);
  // The callback copies the id because the request is gone when an asynchronous command finishes;
  // the writer is captured by reference, and serve waits for pending commands before it returns.
  application.dispatch(request.at("cmd").get<std::string>(), args,
                       [&writer, id](app::CommandResult result) { writer.write(answer(id, result)); });
}

void serve(app::Application& application, LineWriter& writer, int input_fd) {
  LineReader reader(input_fd);
  while (const auto line = reader.next()) {
    if (line->too_long) {
      writer.write(answer(nullptr, std::unexpected("The request is too long.")));
      continue;
    }
    // A line of only spaces, tabs or carriage returns gets no answer at all.
    if (line->text.find_first_not_of(" \t\r") == std::string::npos) continue;
    handle_line(application, writer, line->text);
  }
  application.wait_for_pending_commands();
}

}  // namespace quillbay::headless
