// The headless host: Quillbay's commands over JSON lines, for automation and
// tests.
//
// Each input line is a request {"id": ..., "cmd": "...", "args": {...}};
// each answer is {"id": ..., "ok": result} or {"id": ..., "error": message},
// and events come as {"event": name, "payload": {...}}.
#pragma once

#include <istream>
#include <string_view>

#include "app/application.h"
#include "headless/line_writer.h"

namespace quillbay::headless {

// Answers one request line; asynchronous commands answer later.
void handle_line(app::Application& application, LineWriter& writer, std::string_view line);

// Reads requests until the end of input, then waits until every request
// received has been answered.
void serve(app::Application& application, LineWriter& writer, std::istream& in);

}  // namespace quillbay::headless
