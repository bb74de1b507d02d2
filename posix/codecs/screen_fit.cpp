/*
 * Maps the PC screen's rows and columns onto a terminal of a given size and words the note for one
 * that is too small.
 */
#include "posix/codecs/screen_fit.h"

#include <algorithm>

#include "pc/backend/console.h"

namespace posix {
namespace {

using pc::backend::ScreenView;

}  // namespace

bool ScreenFit::whole() const { return rows >= ScreenView::rows && columns >= ScreenView::columns; }

// On 20 rows, rows 0-18 stay in place, 19-23 give -1 and row 24 lands on 19.
int ScreenFit::terminal_row(int row) const {
    if (row < 0 || row >= ScreenView::rows || rows <= 0) return -1;
    if (rows >= ScreenView::rows) return row;
    if (row == ScreenView::rows - 1) return rows - 1;
    return row < rows - 1 ? row : -1;
}

int ScreenFit::columns_shown() const { return std::clamp(columns, 0, ScreenView::columns); }

std::string size_note(const ScreenFit& fit) {
    return "terminal is " + std::to_string(fit.columns) + "x" + std::to_string(fit.rows) +
           "; the sysop's screen needs 80x25";
}

}  // namespace posix
