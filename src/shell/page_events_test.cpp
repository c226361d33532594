/*
 * Tests event_script by running its output in a bare JavaScriptCore context against a stub window,
 * and tests LatestProgress's rules directly. The evaluate helper runs a setup script and then the
 * script under test in a fresh context. It returns either the JSON of a result expression or the
 * message of the exception raised. Each JSON result is parsed back and compared, so the checks do
 * not depend on formatting.
 */
#include "shell/page_events.h"

#include <gtest/gtest.h>

#include <jsc/jsc.h>

namespace quillbay::shell {
namespace {

using domain::Json;

// Runs `script` in a fresh JavaScript context after `setup`; returns the
// JSON text of `result_expression` afterwards, or the exception's message.
std::string evaluate(const std::string& setup, const std::string& script, const char* result_expression) {
  JSCContext* context = jsc_context_new();
  // Each evaluation returns a value the helper does not need, so it is released at once. Failures
  // are read from the context afterwards.
  g_object_unref(jsc_context_evaluate(context, setup.c_str(), -1));
  g_object_unref(jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size())));
  std::string outcome;
  if (JSCException* exception = jsc_context_get_exception(context)) {
    outcome = std::string("exception: ") + jsc_exception_get_message(exception);
  } else {
    JSCValue* value = jsc_context_evaluate(context, result_expression, -1);
    char* json = jsc_value_to_json(value, 0);
    // jsc_value_to_json gives null for values that JSON cannot hold, such as undefined, and those
    // become the text "undefined".
    outcome = json != nullptr ? json : "undefined";
    g_free(json);
    g_object_unref(value);
  }
  g_object_unref(context);
  return outcome;
}

// A top-level var stands in for the page's window. Its dispatcher appends each [name, payload]
// pair to window.got, so the test sees every call in order.
constexpr char kRecordingPage[] =
    "var window = { __quillbayEvent: function (name, payload) {"
    "  window.got = (window.got || []).concat([[name, payload]]); } };";

TEST(PageEvents, ScriptHandsNameAndPayloadToThePagesDispatcher) {
  // The payload holds an apostrophe, double quotes, U+2028 and a closing script tag. All of them
  // must arrive as data.
  const Json payload = Json::parse(R"({"phase":"js","path":"/home/ada/it's \"here\"\u2028</script>","itemsFound":3})");
  const auto script = event_script("scan://progress", payload.dump());
  const Json got = Json::parse(evaluate(kRecordingPage, script, "window.got"));
  EXPECT_EQ(got, Json::array({Json::array({"scan://progress", payload})}));
}

TEST(PageEvents, NameIsQuotedAsText) {
  // A name built to end the string literal early. The dispatcher must still receive it unchanged
  // as its first argument.
  const auto script = event_script("x\"); window.hacked = (\"", "null");
  const Json got = Json::parse(evaluate(kRecordingPage, script, "window.got"));
  EXPECT_EQ(got, Json::parse(R"([["x\"); window.hacked = (\"", null]])"));
}

TEST(PageEvents, ScriptIsHarmlessBeforeThePageListens) {
  // With no dispatcher, the && guard short-circuits: no exception is raised and window stays an
  // empty object.
  EXPECT_EQ(evaluate("var window = {};", event_script("scan://complete", "{}"), "window"), "{}");
}

TEST(PageEvents, ProgressWaitsOnlyAsTheNewestAndNotPastALaterEvent) {
  LatestProgress progress;
  EXPECT_FALSE(progress.take());
  EXPECT_TRUE(progress.offer("first"));  // schedule a delivery
  EXPECT_FALSE(progress.offer("second"));
  EXPECT_FALSE(progress.offer("third"));  // one delivery is enough
  EXPECT_EQ(progress.take(), "third");
  EXPECT_FALSE(progress.take());

  EXPECT_TRUE(progress.offer("of a scan"));
  progress.supersede();  // its end was sent
  // This take plays the scheduled delivery: it finds nothing and clears the flag.
  EXPECT_FALSE(progress.take());
  EXPECT_TRUE(progress.offer("of the next scan"));  // the delivery ran: schedule another
}

}  // namespace
}  // namespace quillbay::shell
