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

// Why the sysop's screen is not drawn for `type`, a type the database knows: a one-line
// message naming KAVRO_CONSOLE and what to do, or the empty text when it can be drawn. A
// type that cannot put the cursor on a cell (dumb) cannot draw a screen; one that shows
// neither colours nor reverse video (vt52) cannot set the status row and the field being
// edited apart from the text. Asking leaves the terminal that curses works on as it was.
std::string why_screen_not_drawn(const std::string& type);

}  // namespace posix
