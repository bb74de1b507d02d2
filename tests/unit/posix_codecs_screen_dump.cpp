/*
 * Checks the text form of an 80 x 25 screen: 25 lines of glyphs in UTF-8, 25 lines of attributes
 * in hex and one line for the cursor. Screen owns the cells and lends them to screen_dump through
 * a ScreenView. The tests compare the dump with a text built by hand, read it back cell by cell,
 * and check that write_screen_dump puts the same bytes in a file.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "posix/codecs/screen_dump.h"
#include "posix/start/screen_dump_file.h"
#include "tests/unit/posix_codecs_pc_text.h"

namespace {

using pc::backend::ScreenView;

// Cells lie row by row, character first and attribute second, so column 79 of row 24 is at (24 *
// 80 + 79) * 2 = 3998, the last pair. put() checks no bounds: columns must be 0 to 79 and rows 0
// to 24.
struct Screen {
    std::array<uint8_t, 80 * 25 * 2> cells{};
    Screen() {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
    }
    void put(int col, int row, uint8_t character, uint8_t attribute) {
        cells[(row * 80 + col) * 2] = character;
        cells[(row * 80 + col) * 2 + 1] = attribute;
    }
    // The view points into this object's cells, so the Screen must outlive it.
    ScreenView view(int col, int row) const {
        ScreenView v;
        v.cells = cells.data();
        v.cursor_col = col;
        v.cursor_row = row;
        return v;
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline gives no empty line after the final newline, so back() is the cursor line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ScreenDump, ExactBytes) {
    Screen s;
    s.put(0, 0, 'H', 0x1F);
    s.put(1, 0, 'i', 0x8C);
    s.put(2, 0, 0, 0x00);
    s.put(3, 0, 1, 0x70);
    s.put(79, 0, 179, 0xA0);
    s.put(0, 24, 255, 0x4E);
    s.put(79, 24, 'Z', 0xFF);

    // Byte 0 shows as a space and byte 1 as U+263A. Columns 4 to 78 are the 75 blanks before the
    // box line in column 79.
    std::string expected = "Hi \xE2\x98\xBA" + std::string(75, ' ') + "\xE2\x94\x82\n";
    for (int row = 1; row < 24; ++row) expected += std::string(80, ' ') + "\n";
    expected += "\xC2\xA0" + std::string(78, ' ') + "Z\n";
    const auto grey = [](int cells) {
        std::string hex;
        for (int i = 0; i < cells; ++i) hex += "07";
        return hex;
    };
    // Byte 0 still keeps its own attribute, 00, although its glyph is a plain space.
    expected += "1F8C0070" + grey(75) + "A0\n";
    for (int row = 1; row < 24; ++row) expected += grey(80) + "\n";
    expected += "4E" + grey(78) + "FF\n";
    expected += "cursor 5 10\n";

    EXPECT_EQ(posix::screen_dump(s.view(4, 9)), expected);
}

TEST(ScreenDump, CursorIsOneBased) {
    Screen s;
    EXPECT_EQ(lines_of(posix::screen_dump(s.view(0, 0))).back(), "cursor 1 1");
    EXPECT_EQ(lines_of(posix::screen_dump(s.view(79, 24))).back(), "cursor 80 25");
}

// Every byte and every attribute survive the dump: the text reads back through the glyph
// table (byte 0 as the space it shows), the attributes through their hex digits.
TEST(ScreenDump, AllBytesAndAttributes) {
    Screen s;
    // 7 shares no factor with 256, so 256 cells in a row run through every attribute, each beside
    // a different character.
    for (int i = 0; i < 80 * 25; ++i)
        s.put(i % 80, i / 80, static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i * 7) % 256));
    const std::vector<std::string> lines = lines_of(posix::screen_dump(s.view(0, 0)));
    ASSERT_EQ(lines.size(), 51u);
    for (int row = 0; row < 25; ++row) {
        const std::string bytes = test::pc_bytes_of(lines[row]);
        ASSERT_EQ(bytes.size(), 80u) << "row " << row;
        const std::string& hex = lines[25 + row];
        ASSERT_EQ(hex.size(), 160u) << "row " << row;
        for (int col = 0; col < 80; ++col) {
            const int i = row * 80 + col;
            const int shown = i % 256 == 0 ? ' ' : i % 256;
            EXPECT_EQ(static_cast<uint8_t>(bytes[col]), shown) << col << "," << row;
            EXPECT_EQ(std::stoi(hex.substr(col * 2, 2), nullptr, 16), (i * 7) % 256) << col << "," << row;
        }
        EXPECT_EQ(hex.find_first_of("abcdef"), std::string::npos) << "upper-case hex: " << hex;
    }
}

TEST(ScreenDump, WrittenToTheFile) {
    // mkdtemp writes the real name over the X's, so this must be a writable array.
    char name[] = "/tmp/posix_dump_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path dir = name;
    Screen s;
    s.put(10, 3, 219, 0x0E);
    const std::string path = (dir / "screen.txt").string();
    // The file exists beforehand, so a dump appended to the old contents would fail the
    // comparison.
    std::ofstream(path) << "old contents that are longer than nothing\n";
    std::string error;
    ASSERT_TRUE(posix::write_screen_dump(path, s.view(10, 3), error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, posix::screen_dump(s.view(10, 3)));

    const std::string bad = (dir / "no" / "such" / "dir").string();
    EXPECT_FALSE(posix::write_screen_dump(bad, s.view(0, 0), error));
    EXPECT_EQ(error, "KAVRO_SCREEN_DUMP: cannot write " + bad + ": No such file or directory");
    std::filesystem::remove_all(dir);
}

}  // namespace
