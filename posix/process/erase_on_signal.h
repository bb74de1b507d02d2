#pragma once
#include <string>

namespace posix {

// While set, a fatal signal (fatal_signals.h) erases the file at `path` before the signal
// ends the program: a temporary file that must not outlast it. Empty: nothing any more.
void erase_on_fatal_signals(const std::string& path);

}  // namespace posix
