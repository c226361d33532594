// Limits of the running process that Quillbay adjusts at start-up.
#pragma once

namespace quillbay::platform {

// Raises the soft limit of open files to the hard limit, as desktop
// programs do, so the walks can keep more folders open; the walks fit any
// limit, so a failure is ignored.
void raise_open_file_limit();

}  // namespace quillbay::platform
