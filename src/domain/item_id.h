// The stable identifier of a scanned item.
#pragma once

#include <string>
#include <string_view>

#include "domain/records.h"

namespace quillbay::domain {

// 64-bit FNV-1a over the category's JSON name, one zero byte and the path's
// bytes, written as 16 lowercase hexadecimal digits. The same category and
// path always give the same id, across scans and restarts.
std::string item_id(ScanCategory category, std::string_view path);

}  // namespace quillbay::domain
