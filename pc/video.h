#pragma once
#include <cstdint>

#include "pc/backend/console.h"

namespace pc {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// The text screen in video memory: rows * columns cells of (character, attribute).
uint8_t* text_cells();

// What the console draws: video memory, the BIOS cursor position and whether the cursor
// shape shows a cursor.
backend::ScreenView screen_view();

// Installs the video BIOS (int 10h) and the equipment service (int 11h) for the adapter
// of the machine configuration, in its start-up text mode with a cleared screen.
void install_video_bios();

}  // namespace pc
