/*
 * Drives a TerminalConsole through a pseudo-terminal, with the test holding the master side and
 * the console opening the slave by path. Screen data starts in the cells array, goes through
 * view() and present(), and is read back as raw terminal output by drawn(). Keys travel the other
 * way: type() writes bytes to the master, the waiter waits for them, and keys() collects the
 * decoded words. Tests that draw or type call open() first, which needs the master that SetUp
 * prepares.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "posix/clock/poll_waiter.h"
#include "posix/console/terminal_console.h"

namespace {

using pc::backend::ScreenView;

// A wait that would block for this long has failed to see its input.
constexpr uint32_t patient_ms = 5000;

// The terminal console on a pseudo-terminal: the test reads what it draws and types on the
// other side.
class TerminalConsoleOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave_path = ptsname(master);
        // Cells are character and attribute pairs. Filling them with spaces in 0x07 means that
        // only what a test puts there can show up as a glyph.
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
    }
    void TearDown() override {
        // The waiter lets go of the console before its descriptor is closed. Both calls must also
        // cope with a console that never opened or that a test has already closed.
        waiter.remove(console);
        console.close();
        ::close(master);
    }

    void open(int rows, int cols) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        // The size is set before the console opens, so it is already there when the console looks
        // at the terminal.
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
        std::string error;
        ASSERT_TRUE(console.open(slave_path, "xterm-256color", false, error)) << error;
        waiter.add(console);
        // Throws away the output of opening, so that a test's first drawn() holds just what
        // present() sent.
        drawn();
    }

    void put(int col, int row, uint8_t character, uint8_t attribute = 0x07) {
        // Rows are 80 cells wide whatever the terminal's size: column 40 of row 12 is cell 1000,
        // at bytes 2000 and 2001.
        cells[(row * 80 + col) * 2] = character;
        cells[(row * 80 + col) * 2 + 1] = attribute;
    }

    ScreenView view(int col = 0, int row = 0) const {
        ScreenView v;
        v.cells = cells.data();
        v.cursor_col = col;
        v.cursor_row = row;
        return v;
    }

    // Everything the console has sent to the terminal since the last call. The console
    // writes before present() returns, so a quiet spell means the output is complete.
    std::string drawn() {
        std::string out;
        pollfd p{master, POLLIN, 0};
        // Output may arrive in several pieces, so reading goes on until 200 ms pass with nothing
        // new. An unchanged screen therefore costs one such wait and gives an empty string.
        while (poll(&p, 1, 200) == 1 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

    void type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    std::vector<uint16_t> keys() {
        std::vector<uint16_t> out;
        uint16_t word = 0;
        while (console.next_key(word)) out.push_back(word);
        return out;
    }

    int master = -1;
    std::string slave_path;
    std::array<uint8_t, 80 * 25 * 2> cells{};
    posix::TerminalConsole console;
    posix::PollWaiter waiter;
};

// Data bytes reach the terminal as their glyphs only: an escape sequence in a cell is drawn
// as pictures and characters, never obeyed.
TEST_F(TerminalConsoleOnPty, CellsAreDrawnAsGlyphs) {
    open(25, 80);
    // The bytes hold a complete title-setting sequence, ESC ] 0 ; text BEL, and then 0x9B 2 J,
    // where 0x9B is the one-byte form of ESC [ and would clear the screen.
    const std::string data = {1, 2, 3, 27, ']', '0', ';', 'p', 'w', 'n', 'd', 7, '\xB3', '\x9B', '2', 'J'};
    for (size_t i = 0; i < data.size(); ++i) put(static_cast<int>(10 + i), 3, static_cast<uint8_t>(data[i]));
    console.present(view());
    const std::string out = drawn();
    EXPECT_NE(out.find("\xE2\x98\xBA\xE2\x98\xBB\xE2\x99\xA5\xE2\x86\x90]0;pwnd\xE2\x80\xA2\xE2\x94\x82\xC2\xA2"
                       "2J"),
              std::string::npos);
    EXPECT_EQ(out.find("\x1b]"), std::string::npos);
    EXPECT_EQ(out.find('\a'), std::string::npos);
    // None of the expected glyphs has 0x9B among its UTF-8 bytes, so finding one would mean the
    // raw control byte got through.
    EXPECT_EQ(out.find("\x9B"), std::string::npos);
}

TEST_F(TerminalConsoleOnPty, OnlyChangedCellsAreSent) {
    open(25, 80);
    put(0, 0, 'A');
    console.present(view(1, 0));
    ASSERT_NE(drawn().find('A'), std::string::npos);
    console.present(view(1, 0));
    EXPECT_EQ(drawn(), "");  // nothing changed, nothing sent
    put(40, 12, 'X', 0x1E);
    console.present(view(1, 0));
    const std::string out = drawn();
    EXPECT_NE(out.find('X'), std::string::npos);
    EXPECT_EQ(out.find('A'), std::string::npos);
    // The bound leaves room for a cursor move, a colour change and one glyph, but not for a
    // repaint of the 2000 cells.
    EXPECT_LT(out.size(), 60u) << out;
}

TEST_F(TerminalConsoleOnPty, SmallTerminalShowsWhatFits) {
    open(10, 40);
    put(5, 5, '@');
    put(70, 20, '#');
    put(79, 24, '%');
    // The cursor too lies outside the 40 by 10 terminal, so present() has to handle a position it
    // cannot show.
    console.present(view(70, 20));
    const std::string out = drawn();
    EXPECT_NE(out.find('@'), std::string::npos);
    EXPECT_EQ(out.find('#'), std::string::npos) << ::testing::PrintToString(out);
    EXPECT_EQ(out.find('%'), std::string::npos);
}

TEST_F(TerminalConsoleOnPty, KeysDecodeToBiosKeyWords) {
    open(25, 80);
    // A key word has the scan code in its high byte and the character in its low byte: Ctrl-C is
    // 0x2E03. The two UTF-8 bytes C3 A9 become one word, 0x0082, with the code page 437 character
    // and no scan code. F1, F2, F4 and F10 arrive in three different escape styles.
    type("\x1bOP\x1b[A\x03\xC3\xA9\r\x7fq\x1b[21~\x1b[[B\x1bOS");
    waiter.wait(patient_ms);
    EXPECT_EQ(keys(),
              (std::vector<uint16_t>{0x3B00, 0x4800, 0x2E03, 0x0082, 0x1C0D, 0x0E08, 0x1071, 0x4400, 0x3C00, 0x3E00}));
    // A lone ESC could be the start of a longer sequence, so it must come out as the Escape key
    // once nothing follows it.
    type("\x1b");
    waiter.wait(patient_ms);
    EXPECT_EQ(keys(), std::vector<uint16_t>{0x011B});
    EXPECT_EQ(keys(), std::vector<uint16_t>{});
}

TEST_F(TerminalConsoleOnPty, CloseGivesTheTerminalBack) {
    // This second descriptor stays open across the console's whole life, so the settings can be
    // read before, during and after. O_NOCTTY keeps the terminal from becoming the test's
    // controlling terminal.
    const int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{}, during{}, after{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    open(25, 80);
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw: Ctrl-C is a key
    console.close();
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    ::close(slave);
}

TEST_F(TerminalConsoleOnPty, DeviceThatIsNotATerminal) {
    std::string error;
    // /dev/null opens without trouble and fails only the terminal check, while the second path
    // fails in the open itself, so the two messages differ.
    EXPECT_FALSE(console.open("/dev/null", "xterm-256color", false, error));
    EXPECT_EQ(error, "KAVRO_CONSOLE: /dev/null is not a terminal");
    EXPECT_FALSE(console.open("/nonexistent/tty", "xterm-256color", false, error));
    EXPECT_EQ(error, "KAVRO_CONSOLE: cannot open /nonexistent/tty: No such file or directory");
}

}  // namespace
