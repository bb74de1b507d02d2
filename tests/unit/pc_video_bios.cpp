/*
 * Calls the video BIOS through int 10h and checks the answers in the registers, in text memory and
 * in the screen as the test helpers read it. Each test starts its own machine, so mode, cursor and
 * cells begin from the power-on state. The BIOS calls and the local helpers count columns and rows
 * from 0, but the test::screen_ helpers count from 1, so cell (79, 24) here is (80, 25) there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/video.h"
#include "tests/support/test_machine.h"

namespace {

using pc::backend::MachineConfig;
using pc::backend::VideoAdapter;

// Makes one int 10h call and returns the registers afterwards. AH selects the function; the
// remaining arguments are in the order AX, BX, CX, DX.
pc::Registers video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers r;
    r.ax.w = ax;
    r.bx.w = bx;
    r.cx.w = cx;
    r.dx.w = dx;
    pc::intr(0x10, r);
    return r;
}

void start(VideoAdapter adapter = VideoAdapter::vga_color, uint8_t font_height = 16) {
    MachineConfig c;
    c.video = adapter;
    c.font_height = font_height;
    test::start_test_machine(c);
}

// The row goes in DH and the column in DL. A column above 255 would spill into the row.
void set_cursor(int col, int row) { video(0x0200, 0, 0, static_cast<uint16_t>(row << 8 | col)); }

// Cursor position as AH=03h reports it: (column, row), 0-based.
std::pair<int, int> cursor() {
    const pc::Registers r = video(0x0300);
    return {r.dx.lo(), r.dx.hi()};
}

// Writes straight into text memory, character first and attribute second, without moving the
// cursor. Nothing checks the range, so the position must lie within 80 by 25.
void put(int col, int row, char ch, uint8_t attribute) {
    uint8_t* cell = pc::text_cells() + (row * 80 + col) * 2;
    cell[0] = static_cast<uint8_t>(ch);
    cell[1] = attribute;
}

// Every row marked with its own letter and attribute, so moves show.
void mark_rows() {
    // Row 0 gets 'A' with attribute 1 and row 24 gets 'Y' with attribute 25, so a moved row is
    // known by either value.
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) put(col, row, static_cast<char>('A' + row), static_cast<uint8_t>(row + 1));
}

// What a program can find out about one adapter at power-on. The bh value is compared only where
// ega is true.
struct AdapterCase {
    VideoAdapter adapter;
    uint8_t mode;
    uint16_t segment;
    bool ega;
    uint8_t bh;
    uint16_t equipment_video;  // bits 4-5 of the equipment word
    uint16_t cursor_shape;
};

const std::vector<AdapterCase> adapters = {
    {VideoAdapter::vga_color, 3, 0xB800, true, 0, 0x20, 0x0607},
    {VideoAdapter::vga_mono, 7, 0xB000, true, 1, 0x30, 0x0607},
    {VideoAdapter::cga, 3, 0xB800, false, 0, 0x20, 0x0607},
    {VideoAdapter::mda, 7, 0xB000, false, 0, 0x30, 0x0B0C},
};

TEST(PcVideo, PowerOnStateOfEachAdapter) {
    for (const AdapterCase& a : adapters) {
        SCOPED_TRACE(static_cast<int>(a.adapter));
        // A height of 14 differs from the default of 16, so the font answer below must come from
        // the configuration.
        start(a.adapter, 14);
        const pc::Registers mode = video(0x0F00);
        EXPECT_EQ(mode.ax.lo(), a.mode);
        EXPECT_EQ(mode.ax.hi(), 80);
        EXPECT_EQ(mode.bx.hi(), 0);
        EXPECT_EQ(pc::text_cells(), pc::memory_at(a.segment, 0));
        for (int i = 0; i < 80 * 25; ++i) {
            ASSERT_EQ(pc::text_cells()[i * 2], ' ');
            ASSERT_EQ(pc::text_cells()[i * 2 + 1], 0x07);
        }
        const pc::Registers shape = video(0x0300);
        EXPECT_EQ(shape.cx.w, a.cursor_shape);
        EXPECT_EQ(shape.dx.w, 0);

        // A program detects an EGA or better by BX changing in this call. CGA and MDA must
        // therefore hand back the 10h they were given.
        const pc::Registers ega = video(0x1200, 0x0010);
        if (a.ega) {
            EXPECT_NE(ega.bx.w, 0x0010);
            EXPECT_EQ(ega.bx.hi(), a.bh);
        } else {
            EXPECT_EQ(ega.bx.w, 0x0010);
        }

        // CX and DX start with a pattern that no valid answer matches, so an adapter without this
        // call is seen to leave them alone. DL reports the last row, 24 for 25 rows.
        const pc::Registers font = video(0x1130, 0, 0x5555, 0x5555);
        EXPECT_EQ(font.cx.w, a.ega ? 14 : 0x5555);
        EXPECT_EQ(font.dx.lo(), a.ega ? 24 : 0x55);

        pc::Registers equipment;
        pc::intr(0x11, equipment);
        EXPECT_EQ(equipment.ax.w & 0x30, a.equipment_video);
        EXPECT_EQ(equipment.ax.w & 0x0001, 1);       // a floppy drive
        EXPECT_EQ((equipment.ax.w >> 9) & 0x07, 4);  // four serial ports
    }
}

TEST(PcVideo, FontHeightFollowsTheConfiguration) {
    for (const int height : {8, 14, 16}) {
        start(VideoAdapter::vga_color, static_cast<uint8_t>(height));
        EXPECT_EQ(video(0x1130).cx.w, height);
    }
}

// Neighbouring subfunctions, BL 20h and AL 31h, must leave the registers as they were even on a
// VGA.
TEST(PcVideo, EgaInformationOnlyForBl10h) {
    start();
    EXPECT_EQ(video(0x1200, 0x0020).bx.w, 0x0020);
    EXPECT_EQ(video(0x1131, 0, 0x1234).cx.w, 0x1234);
}

// Bit 7 of AL keeps the cells but is not part of the mode: 83h sets mode 3 and reports 3. The
// cursor goes home either way. Mode 1 then clears the full 80 columns, which the attribute check
// at column 80 confirms.
TEST(PcVideo, SetModeClearsTheScreenUnlessBit7) {
    start();
    mark_rows();
    set_cursor(5, 6);
    video(0x0083);
    EXPECT_EQ(test::screen_row_text(1), std::string(80, 'A'));
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    EXPECT_EQ(video(0x0F00).ax.lo(), 3);

    set_cursor(5, 6);
    video(0x0001);
    EXPECT_EQ(video(0x0F00).ax.lo(), 1);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(test::screen_row_text(row), std::string(80, ' '));
        EXPECT_EQ(test::screen_attr(80, row), 0x07);
    }
}

// Bit 5 of CH hides the cursor: 0607h shows it and 2607h, with the same scan lines, does not. The
// shape reads back exactly as set, that bit included.
TEST(PcVideo, CursorShapeAndVisibility) {
    start();
    struct Shape {
        uint16_t cx;
        bool visible;
    };
    for (const Shape s :
         {Shape{0x0E0F, true}, Shape{0x2000, false}, Shape{0x0607, true}, Shape{0x2607, false}, Shape{0x1F1F, true}}) {
        video(0x0100, 0, s.cx);
        EXPECT_EQ(video(0x0300).cx.w, s.cx);
        EXPECT_EQ(pc::screen_view().cursor_visible, s.visible) << std::hex << s.cx;
    }
}

// Column and row are limited separately, so (200, 3) becomes (79, 3) and keeps its row. The screen
// view has to agree with what the BIOS reports.
TEST(PcVideo, CursorPositionIsKeptOnTheScreen) {
    start();
    struct Move {
        int col, row, got_col, got_row;
    };
    for (const Move m : {Move{0, 0, 0, 0}, Move{79, 24, 79, 24}, Move{12, 7, 12, 7}, Move{80, 25, 79, 24},
                         Move{200, 3, 79, 3}, Move{3, 255, 3, 24}}) {
        set_cursor(m.col, m.row);
        EXPECT_EQ(cursor(), std::make_pair(m.got_col, m.got_row));
        EXPECT_EQ(pc::screen_view().cursor_col, m.got_col);
        EXPECT_EQ(pc::screen_view().cursor_row, m.got_row);
    }
}

// Four characters from column 78 fill the last two cells of the row and the first two of the next.
// The cursor stays at the starting cell.
TEST(PcVideo, WriteCharacterAndAttributeRepeatsWithoutMovingTheCursor) {
    start();
    set_cursor(78, 2);
    video(0x0941, 0x001E, 4);
    EXPECT_EQ(test::screen_text(79, 3, 2), "AA");
    EXPECT_EQ(test::screen_text(1, 4, 3), "AA ");
    EXPECT_EQ(test::screen_attr(79, 3), 0x1E);
    EXPECT_EQ(test::screen_attr(2, 4), 0x1E);
    EXPECT_EQ(test::screen_attr(3, 4), 0x07);
    EXPECT_EQ(test::screen_char(78, 3), ' ');
    EXPECT_EQ(cursor(), std::make_pair(78, 2));

    // It stops at the end of the screen.
    uint8_t* after_screen = pc::text_cells() + 80 * 25 * 2;
    // Marks the byte just past the 4000 bytes of the screen. Of the ten characters written at the
    // last cell one fits, and the other nine must not reach this byte.
    after_screen[0] = 0x5A;
    set_cursor(79, 24);
    video(0x0942, 0x0070, 10);
    EXPECT_EQ(test::screen_char(80, 25), 'B');
    EXPECT_EQ(test::screen_attr(80, 25), 0x70);
    EXPECT_EQ(after_screen[0], 0x5A);
}

TEST(PcVideo, ReadCharacterAndAttributeAtTheCursor) {
    start();
    put(4, 9, 'q', 0x2C);
    set_cursor(4, 9);
    const pc::Registers r = video(0x0800);
    EXPECT_EQ(r.ax.lo(), 'q');
    EXPECT_EQ(r.ax.hi(), 0x2C);
}

// Teletype output stores only the character; each cell keeps the attribute it had, here two
// different ones.
TEST(PcVideo, TeletypeWritesKeepingTheAttribute) {
    start();
    put(0, 0, ' ', 0x1F);
    put(1, 0, ' ', 0x2E);
    // The cast to uint8_t keeps a character above 7Fh from being sign-extended into AH, which
    // would change the function number.
    for (const char ch : std::string("ab")) video(static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(ch)));
    EXPECT_EQ(test::screen_text(1, 1, 3), "ab ");
    EXPECT_EQ(test::screen_attr(1, 1), 0x1F);
    EXPECT_EQ(test::screen_attr(2, 1), 0x2E);
    EXPECT_EQ(cursor(), std::make_pair(2, 0));
}

// Carriage return, backspace, line feed and bell act on the cursor or the speaker only. The
// closing loop checks that none of them left a character on the screen.
TEST(PcVideo, TeletypeControlCharacters) {
    start();
    set_cursor(5, 3);
    video(0x0E0D);
    EXPECT_EQ(cursor(), std::make_pair(0, 3));
    video(0x0E08);
    EXPECT_EQ(cursor(), std::make_pair(0, 3));  // no backspace past column 1
    set_cursor(5, 3);
    video(0x0E08);
    EXPECT_EQ(cursor(), std::make_pair(4, 3));
    video(0x0E0A);
    EXPECT_EQ(cursor(), std::make_pair(4, 4));  // a line feed keeps the column
    video(0x0E07);
    EXPECT_EQ(cursor(), std::make_pair(4, 4));
    EXPECT_EQ(test::machine().console.beeps, 1);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(test::screen_row_text(row), std::string(80, ' '));
}

TEST(PcVideo, TeletypeWrapsAndScrollsAtTheBottom) {
    start();
    mark_rows();
    // Gives the first cell of the last row an attribute of its own. The rest of that row has
    // attribute 25, so the checks after the scroll can tell which cell the new row took its colour
    // from.
    put(0, 24, 'Y', 0x4E);
    set_cursor(79, 23);
    video(0x0E2A);  // the last column: the cursor wraps to the next row
    EXPECT_EQ(test::screen_char(80, 24), '*');
    EXPECT_EQ(cursor(), std::make_pair(0, 24));
    set_cursor(79, 24);
    video(0x0E21);  // the last cell of the screen: everything moves up one row
    EXPECT_EQ(test::screen_row_text(1), std::string(80, 'B'));
    EXPECT_EQ(test::screen_char(80, 23), '*');
    EXPECT_EQ(test::screen_char(1, 24), 'Y');
    EXPECT_EQ(test::screen_char(80, 24), '!');
    EXPECT_EQ(test::screen_row_text(25), std::string(80, ' '));
    EXPECT_EQ(test::screen_attr(1, 25), 0x4E);  // the new row takes the attribute found there
    EXPECT_EQ(test::screen_attr(80, 25), 0x4E);
    EXPECT_EQ(cursor(), std::make_pair(0, 24));
    // A line feed on the last row scrolls as well: 'Y' moves up once more and the cursor stays on
    // the bottom row.
    video(0x0E0A);
    EXPECT_EQ(test::screen_char(1, 23), 'Y');
    EXPECT_EQ(cursor(), std::make_pair(0, 24));
}

// AL is the number of rows to move, with AH 06h going up and 07h down. Moving C D E F G up by two
// leaves E F G and two blank rows. A count of zero, or one as large as the window or larger,
// clears the whole window.
TEST(PcVideo, ScrollWindowUpAndDown) {
    struct Scroll {
        uint16_t ax;
        std::vector<char> rows;  // letters of rows 3-7 (0-based 2-6) inside columns 11-21 afterwards
    };
    // Window: rows 2-6, columns 10-20 (0-based); ' ' marks a cleared row.
    const std::vector<Scroll> cases = {
        {0x0602, {'E', 'F', 'G', ' ', ' '}}, {0x0601, {'D', 'E', 'F', 'G', ' '}}, {0x0600, {' ', ' ', ' ', ' ', ' '}},
        {0x0605, {' ', ' ', ' ', ' ', ' '}}, {0x0609, {' ', ' ', ' ', ' ', ' '}}, {0x0702, {' ', ' ', 'C', 'D', 'E'}},
        {0x0701, {' ', 'C', 'D', 'E', 'F'}}, {0x0700, {' ', ' ', ' ', ' ', ' '}},
    };
    for (const Scroll& s : cases) {
        SCOPED_TRACE(s.ax);
        start();
        mark_rows();
        // BH is the attribute for cleared rows, CX the top left corner (row 2, column 10) and DX
        // the bottom right (row 6, column 20).
        video(s.ax, 0x4F00, 0x020A, 0x0614);
        for (int i = 0; i < 5; ++i) {
            const int row = 3 + i;
            const char want = s.rows[i];
            EXPECT_EQ(test::screen_text(11, row, 11), std::string(11, want)) << "row " << row;
            // Attributes move along with their letters, so 'E' still has 5, while a cleared row
            // has the one passed in BH.
            EXPECT_EQ(test::screen_attr(11, row), want == ' ' ? 0x4F : want - 'A' + 1);
            EXPECT_EQ(test::screen_char(10, row), 'A' + row - 1);  // outside the window
            EXPECT_EQ(test::screen_char(22, row), 'A' + row - 1);
        }
        EXPECT_EQ(test::screen_row_text(2), std::string(80, 'B'));
        EXPECT_EQ(test::screen_row_text(8), std::string(80, 'H'));
    }
}

// After cutting, the window is the last row alone, so moving it by one row just clears it and the
// row above keeps its 'X'.
TEST(PcVideo, ScrollWindowIsCutToTheScreen) {
    start();
    mark_rows();
    video(0x0601, 0x1700, 0x1800, 0xFFFF);  // rows 24 to beyond, columns 0 to beyond
    EXPECT_EQ(test::screen_row_text(24), std::string(80, 'X'));
    EXPECT_EQ(test::screen_row_text(25), std::string(80, ' '));
    EXPECT_EQ(test::screen_attr(80, 25), 0x17);
    video(0x0601, 0x1700, 0x0514, 0x0410);  // top below bottom: nothing happens
    EXPECT_EQ(test::screen_row_text(5), std::string(80, 'E'));
}

}  // namespace
