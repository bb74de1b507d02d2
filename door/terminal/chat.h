#pragma once
#include <cstdint>

// Sysop chat on rows 19-24 of both screens, until either side presses ESC.
void sysop_chat();

// Clears the rows first..last from the column to the end of each row, on both screens.
void clear_rows(int16_t column, int16_t first_row, int16_t last_row);

// Moves the chat to a new line: the bottom half of the area is cleared as the text enters it,
// and the text jumps back to the top half after the last row. A wrapped line has no marker.
void chat_new_line(bool wrapped);
