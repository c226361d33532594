// The kinds of item Quillbay finds, as the page and the command line show
// them: every row of the kind table (scanners/kinds.h) with its group and
// texts, and the groups "What to look for" can turn off.
#pragma once

#include "domain/records.h"

namespace quillbay::app {

// {"groups": [{"id", "label"}...], "kinds": [{"kind", "category", "group",
// "title", "subtitle", "safety", "explanation", "regenerateHint"}...]}, in
// table order; "group" is "" for a kind no group turns off (node_modules,
// DerivedData, archives), "regenerateHint" "" for one never moved.
domain::Json kinds_json();

}  // namespace quillbay::app
