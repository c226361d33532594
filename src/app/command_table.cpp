/*
 * Validates a command's arguments against its ArgSpec list before it runs, turning any mismatch
 * into a message that names the command, the argument and the expected type.
 */
#include "app/command_table.h"

namespace quillbay::app {
namespace {

bool has_type(const domain::Json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::Object:
      return value.is_object();
    case ArgType::List:
      return value.is_array();
    case ArgType::StringList:
      // An empty array counts as a list of texts; a single non-string element fails the whole
      // list.
      if (!value.is_array()) return false;
      for (const domain::Json& element : value) {
        if (!element.is_string()) return false;
      }
      return true;
  }
  return false;
}

const char* type_words(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a text";
    case ArgType::StringList:
      return "a list of texts";
    case ArgType::Object:
      return "an object";
    case ArgType::List:
      return "a list";
  }
  return "";
}

}  // namespace

std::expected<domain::Json, std::string> check_arguments(const Command& command, const domain::Json& args) {
  // Null stands for no arguments. Arguments outside the spec are neither checked nor removed, and
  // the object is returned whole.
  const domain::Json object = args.is_null() ? domain::Json::object() : args;
  if (!object.is_object()) {
    return std::unexpected("The arguments of \"" + std::string(command.name) + "\" must be a JSON object.");
  }
  for (const ArgSpec& wanted : command.args) {
    const auto value = object.find(wanted.name);
    if (value == object.end() || !has_type(*value, wanted.type)) {
      return std::unexpected("The command \"" + std::string(command.name) + "\" needs the argument \"" + wanted.name +
                             "\" as " + type_words(wanted.type) + ".");
    }
  }
  return object;
}

}  // namespace quillbay::app
