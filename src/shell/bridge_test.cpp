/*
 * Tests the pure helpers behind the bridge (read_command, read_shell_request, reply_text and
 * frame_prefers_dark) without any web view or GTK window. Each refusal is checked against its
 * exact text, because that text is what the page's rejected promise carries. The cases cover
 * messages that parse, that fail to parse, that parse to something other than an object, and that
 * lack or mistype a required key.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

namespace quillbay::shell {
namespace {

using domain::Json;

// read_command copies "args" as it was sent, ignores unknown keys such as "extra", and yields a
// null Json when "args" is absent (the third case).
TEST(Bridge, ReadsTheCommandAndItsArguments) {
  auto call = read_command(R"({"cmd":"add_scan_root","args":{"path":"/home/ada/src"}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->name, "add_scan_root");
  EXPECT_EQ(call->args, Json::parse(R"({"path":"/home/ada/src"})"));

  // Arguments pass through as the page sent them; the command table judges them.
  call = read_command(R"({"cmd":"reclaim_items","args":{"itemIds":[1,"x"]},"extra":true})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->args, Json::parse(R"({"itemIds":[1,"x"]})"));

  call = read_command(R"({"cmd":"get_settings"})");
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->args.is_null());
}

// Every case fails one check: it does not parse (empty text or "{"), it is not an object ("null",
// a string or an array), or it has no string "cmd" ({} , a number, null, or a misspelt key). All
// of them get the one refusal text.
TEST(Bridge, RefusesMessagesThatAreNotCommands) {
  for (const char* message : {"", "null", "\"get_settings\"", "[\"get_settings\"]", "{", "{}", R"({"cmd":42})",
                              R"({"cmd":null,"args":{}})", R"({"command":"get_settings"})"}) {
    const auto call = read_command(message);
    ASSERT_FALSE(call) << message;
    EXPECT_EQ(call.error(), "The page sent a command that Quillbay could not read.") << message;
  }
  // Fifty thousand nested arrays: the message must be refused whole by parsing, even when the
  // nesting sits in a key that neither reader ever looks at.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  for (const std::string& message :
       {R"({"cmd":"get_settings","args":)" + deep + "}", R"({"zzz":)" + deep + R"(,"cmd":"get_settings"})"}) {
    EXPECT_EQ(read_command(message).error(), "The page sent a command that Quillbay could not read.");
    EXPECT_FALSE(read_shell_request(message));
  }
}

// Keys other than "action" and "theme" are ignored, and theme stays empty for every action except
// "setTheme".
TEST(Bridge, ReadsShellRequests) {
  struct Case {
    const char* message;
    const char* action;
    const char* theme;
  };
  const Case read[] = {
      {R"({"action":"pickFolder"})", "pickFolder", ""},
      {R"({"action":"startDrag","x":1})", "startDrag", ""},
      {R"({"action":"setTheme","theme":"dark"})", "setTheme", "dark"},
      {R"({"action":"setTheme","theme":"light"})", "setTheme", "light"},
      {R"({"action":"setTheme","theme":"system"})", "setTheme", "system"},
  };
  for (const Case& c : read) {
    const auto request = read_shell_request(c.message);
    ASSERT_TRUE(request) << c.message;
    EXPECT_EQ(request->action, c.action) << c.message;
    EXPECT_EQ(request->theme, c.theme) << c.message;
  }
  // A "setTheme" is refused when theme is missing, is not a string, or is not one of the three
  // accepted names.
  for (const char* message : {"", "{}", R"({"action":1})", R"("pickFolder")", R"({"action":"setTheme"})",
                              R"({"action":"setTheme","theme":"sepia"})", R"({"action":"setTheme","theme":true})"}) {
    const auto request = read_shell_request(message);
    ASSERT_FALSE(request) << message;
    EXPECT_EQ(request.error(), "The page asked the window for something it cannot do.") << message;
  }
}

// Only "system" depends on the desktop flag; "dark" and "light" ignore it in both loop passes.
TEST(Bridge, FrameFollowsLightAndDarkAndKeepsTheDesktopsChoiceForSystem) {
  for (const bool desktop : {false, true}) {
    EXPECT_TRUE(frame_prefers_dark("dark", desktop));
    EXPECT_FALSE(frame_prefers_dark("light", desktop));
    EXPECT_EQ(frame_prefers_dark("system", desktop), desktop);
  }
}

// Successful results come back as their dumped JSON text, and string escaping is kept, so the page
// can parse the reply back into the same value.
TEST(Bridge, ReplyIsTheResultsJsonTextOrTheMessageUnchanged) {
  EXPECT_EQ(reply_text(Json(nullptr)).value_or("?"), "null");
  EXPECT_EQ(reply_text(Json(7)).value_or("?"), "7");
  EXPECT_EQ(reply_text(Json("/home/ada/\"quoted\"")).value_or("?"), R"("/home/ada/\"quoted\"")");
  const Json settings = Json::parse(R"({"scanRoots":["/a"],"lastScanMs":null,"preferences":{"theme":"system"}})");
  EXPECT_EQ(Json::parse(reply_text(settings).value_or("?")), settings);

  // An error result passes through reply_text unchanged and becomes the rejection message.
  const auto refused = reply_text(std::unexpected(std::string("A scan is already running.")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A scan is already running.");

  // The byte 0xff is not valid UTF-8, so dump throws, and reply_text turns the exception into its
  // fixed message instead of letting it escape.
  const auto unwritable = reply_text(Json(std::string("/home/ada/\xff")));
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), "The answer holds text that is not valid UTF-8.");
}

}  // namespace
}  // namespace quillbay::shell
