// The command that tells where the tool caches a scan looks at are.
#pragma once

#include "app/app_state.h"

namespace quillbay::app {

// `get_cache_places`: every folder a scan looks at for a tool cache, for this
// home folder and environment, whether or not its group is turned off:
// [{"group": "js", "path": "/home/ann/.npm/_cacache"}, ...] in the order of
// the rules, a path once. Paths that are not valid UTF-8 are left out, as a
// scan cannot report them either.
domain::Json get_cache_places(const AppState& state);

}  // namespace quillbay::app
