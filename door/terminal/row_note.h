#pragma once
#include <cstdint>
#include <string_view>

#include "pc/video.h"

// A line for the sysop on the bottom row of the local window, for as long as the note
// lasts: the row then gets back what it held, cell for cell, so that the screen goes on as
// if the note had never been there. Only for a moment in which nothing else is drawn on
// that row, and the console holds no output (runtime/console.h). The text is cut short of
// the row's last column, whose character would scroll the window.
struct RowNote {
    explicit RowNote(std::string_view text);
    RowNote(const RowNote&) = delete;
    RowNote& operator=(const RowNote&) = delete;
    ~RowNote();

    int row;  // absolute
    uint8_t saved[pc::screen_columns * 2];
};
