// The id of a request line that is too deeply nested to be read whole.
#pragma once

#include <string_view>

#include "domain/json_text.h"

namespace quillbay::headless {

// The value of the member "id" of the request object, when it is a number,
// text, true, false or null and appears before the first array or object
// nested beyond domain::kMaxJsonDepth; null otherwise (an id after that
// point, an id that is itself an array or object, a request that is not an
// object). Reads the text as a stream, building no nested values, so any
// depth is safe.
domain::Json request_id_before_nesting(std::string_view text);

}  // namespace quillbay::headless
