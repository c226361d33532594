// Items inside other items: a node_modules inside a Gradle build folder, a
// virtual environment inside a .tox folder, a project inside a tool cache.
#pragma once

#include <vector>

#include "domain/records.h"

namespace quillbay::scan {

// Takes out of `items` every item whose path lies strictly inside another
// item's path (component-wise, as given), keeping the outer one, so that
// no byte is counted twice. Keeps the order of the rest; returns the items
// taken out.
std::vector<domain::ScanItem> drop_nested_items(std::vector<domain::ScanItem>& items);

}  // namespace quillbay::scan
