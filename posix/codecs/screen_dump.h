#pragma once
#include <string>

#include "pc/backend/console.h"

namespace posix {

// The screen as text, for scripts to compare: 25 lines of its glyphs in UTF-8 (byte 0 as
// a space, trailing spaces kept), 25 lines of the 80 attribute bytes as two upper-case
// hex digits each, then "cursor COL ROW" (1-based). Every line ends with "\n".
std::string screen_dump(const pc::backend::ScreenView& screen);

}  // namespace posix
