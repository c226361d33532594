// The headless host: Quillbay's commands over JSON lines, for automation and
// tests.
//
// Each input line is a request {"id": ..., "cmd": "...", "args": {...}};
// each answer is {"id": ..., "ok": result} or {"id": ..., "error": message},
// and events come as {"event": name, "payload": {...}}.
#pragma once

#include <string_view>

#include "app/application.h"
#include "headless/line_writer.h"

namespace quillbay::headless {

// Answers one request line; asynchronous commands answer later.
void handle_line(app::Application& application, LineWriter& writer, std::string_view line);

// Reads requests from `input_fd` until the end of input, then waits until
// every request received has been answered. A line longer than
// kMaxRequestLine is answered {"id":null,"error":"The request is too long."}.
void serve(app::Application& application, LineWriter& writer, int input_fd);

}  // namespace quillbay::headless
