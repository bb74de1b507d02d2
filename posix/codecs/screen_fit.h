#pragma once
#include <string>

namespace posix {

// How the 80 x 25 screen sits on a terminal of another size. A terminal of fewer rows keeps
// the status row, the screen's last, on its own bottom row and leaves out the rows just
// above it, so that the top rows are shown as far as they fit; columns beyond the
// terminal's width are cut. A terminal of 80 x 25 or more shows the whole screen at its top
// left.
struct ScreenFit {
    int rows = 0;  // the terminal's
    int columns = 0;

    bool whole() const;
    // The terminal row (0-based) that the screen's row `row` (0-based) is drawn on; -1: it
    // is left out.
    int terminal_row(int row) const;
    // How many of the screen's columns are shown, from the first.
    int columns_shown() const;
};

// What a terminal too small for the whole screen shows in the status row's place for a
// while: "terminal is 60x20; the sysop's screen needs 80x25".
std::string size_note(const ScreenFit& fit);

}  // namespace posix
