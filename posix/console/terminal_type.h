#pragma once
#include <string>

namespace posix {

// The type a console draws for when it is told none, or one the terminal database does not
// know: any modern terminal program understands it.
inline constexpr const char* default_terminal_type = "xterm-256color";

// Whether the terminal database describes `type`. Asking leaves the terminal that curses
// works on as it was.
bool terminal_type_known(const std::string& type);

// `wanted` (the environment's TERM, say) when the database knows it, else the default: a
// caller's client that names a type of its own (TERM=syncterm through telnetd) must not
// keep the sysop's screen from starting. Null or empty: the default.
std::string terminal_type_or_default(const char* wanted);

}  // namespace posix
