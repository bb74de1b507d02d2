#pragma once
#include <string>

#include "pc/backend/console.h"

namespace posix {

// Writes the screen dump (posix/codecs/screen_dump.h) to `path`; false, with a one-line
// message naming KAVRO_SCREEN_DUMP, when it cannot.
bool write_screen_dump(const std::string& path, const pc::backend::ScreenView& screen, std::string& error);

}  // namespace posix
