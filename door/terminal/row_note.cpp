/*
 * Saves the cells of one screen row on construction, writes a note over them, and copies them back
 * on destruction, leaving the cursor where it was.
 */
#include "door/terminal/row_note.h"

#include <cstring>

#include "door/terminal/output.h"
#include "runtime/console.h"

namespace {

uint8_t* row_cells(int row) { return pc::text_cells() + (row - 1) * pc::screen_columns * 2; }

}  // namespace

RowNote::RowNote(std::string_view text) : row(rt::window_bottom()) {
    const int col = rt::where_x(), line = rt::where_y();
    std::memcpy(saved, row_cells(row), sizeof saved);
    // goto_xy counts rows from the window's top, while row is absolute.
    rt::goto_xy(1, row - rt::window_top() + 1);
    local_write(text.substr(0, static_cast<size_t>(rt::window_right() - rt::window_left())));
    rt::goto_xy(col, line);
}

RowNote::~RowNote() { std::memcpy(row_cells(row), saved, sizeof saved); }
