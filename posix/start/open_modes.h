#pragma once
#include <string>

namespace posix {

// What makes the shared user file at `path` open to users outside its owner and group: the
// file itself writable by others, or its directory writable by others without the sticky
// bit (so that anyone may put another file in its place). Empty when neither is, or when
// there is no file; else the warning for the failure log, with the modes to give them.
std::string open_modes_warning(const std::string& path);

}  // namespace posix
