/*
 * Recovers a request's id from text too deep to parse whole, through nlohmann's SAX interface.
 * IdReader receives each value, key and bracket as an event and tracks the depth. It keeps the
 * last scalar that follows the key "id" at depth one of a top-level object. Once the depth passes
 * the limit, open returns false and the parse stops, so ids further on are never seen.
 */
#include "headless/request_id.h"

#include <cstddef>
#include <string>

namespace quillbay::headless {
namespace {

using domain::Json;

// Follows the request's members one event at a time and stops at the first
// array or object nested too deeply.
class IdReader : public nlohmann::json_sax<Json> {
 public:
  Json id = nullptr;

  bool null() override { return value(nullptr); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override { return value(v); }
  bool number_float(number_float_t v, const string_t&) override { return value(v); }
  bool string(string_t& v) override { return value(v); }
  bool binary(binary_t&) override { return value(nullptr); }

  bool start_object(std::size_t) override {
    // Only the outermost container decides whether an id can count; a top-level array never yields
    // one.
    if (depth_ == 0) top_is_object_ = true;
    return open();
  }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    // Keys inside nested objects are at depth two or more, so an "id" inside args is ignored.
    next_is_id_ = depth_ == 1 && name == "id";
    return true;
  }

  // Returning false ends the parse at the first syntax error and keeps any id already read.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value(Json v) {
    // Each qualifying value replaces the one before, so with duplicate "id" keys the last one read
    // before the cut wins.
    if (next_is_id_ && depth_ == 1 && top_is_object_) id = std::move(v);
    next_is_id_ = false;
    return true;
  }
  bool open() {
    // A container right after the key clears the flag, so an array or object id leaves id null.
    next_is_id_ = false;
    return ++depth_ <= domain::kMaxJsonDepth;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  bool next_is_id_ = false;
};

}  // namespace

Json request_id_before_nesting(std::string_view text) {
  IdReader reader;
  // Non-strict, so text after the first value is not an error; the parse's outcome is not used,
  // because reader.id already holds whatever was found before the parse ended.
  Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, /*strict=*/false);
  return reader.id;
}

}  // namespace quillbay::headless
