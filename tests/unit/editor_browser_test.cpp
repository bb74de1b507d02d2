/*
 * Drives the user editor's record browser on an emulated machine with its files in memory, and
 * checks what it draws, which keys it takes and how it ends. The BrowserTest cases run the whole
 * program with keys typed in advance, then read the screen, the exit code and the open handles.
 * The BrowserRemoteTest cases call draw_record and read_command directly with a caller on the
 * line, and compare the bytes sent. Both share the global user_file, which must be made anew for a
 * new machine before it is opened.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "editor/editor_state.h"
#include "editor/record_browser.h"
#include "editor/usered_main.h"
#include "pc/interrupts.h"
#include "runtime/command_line.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/caller_line.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace {

// Starts from a zeroed record, so every field not set here is zero. Surname, city, state and last
// call are the same for all players; the last call shows on screen as 7/4/1995.
UserRecord player(const char* first, const char* alias, char preference, char marital, char gender, int32_t pointer) {
    UserRecord r{};
    r.first_name = first;
    r.last_name = "QUELLING";
    r.alias = alias;
    r.preference = preference;
    r.marital_status = marital;
    r.gender = gender;
    r.city = "Duluth";
    r.state = "MN";
    r.last_call_month.set(7);
    r.last_call_day.set(4);
    r.last_call_year.set(1995);
    r.message_pointer.set(pointer);
    return r;
}

// Lays the records end to end with no header, the form in which the editor reads them: the number
// of users follows from the file's size alone.
std::string file_of(const std::vector<UserRecord>& records) {
    std::string bytes;
    for (const UserRecord& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    return bytes;
}

// The third player's preference, marital status and gender letters have no word to show, and its
// message pointer is negative. The tests of empty fields and of the minus sign rely on it.
const std::vector<UserRecord> three_players = {
    player("MARTHA", "Nightjar", 'S', 'M', 'F', 12),
    player("DESMOND", "Gravel", 'B', 'D', 'M', 0),
    player("HORTENSE", "Pilgrim", 'X', '?', ' ', -1),
};

const char* const no_users = "There are no users yet.  Please run Kavro first.";

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine({}, &fs);
        user_file =
            rt::SharedRecordFile(user_file_name, user_record_size);  // the last machine is gone, and its files with it
        fs.put("kv1.dat", "\x1b[0m\x1b[2J\x1b[1;32mKAVRO USER EDITOR\r\n");
    }

    // Returns the program's exit code. The keys are queued before the program starts, so they have
    // to include the one that quits.
    int run_usered(std::string_view keys) {
        // A maintenance run asks nothing at start-up: every key goes to the editor.
        fs.put("kavro.cfg", "");
        rt::set_command_line({"usered", "/F"});
        test::machine().console.type(keys);
        return rt::run_program(usered_program);
    }

    test::MemoryFileSystem fs;
};

TEST_F(BrowserTest, RecordScreenShowsEveryFieldAtItsPlaceAndColor) {
    // Stored in capitals here and in small letters by the other tests: the editor finds the file
    // either way.
    fs.put("USERS.DAT", file_of(three_players));
    EXPECT_EQ(run_usered("q"), 0);

    EXPECT_EQ(test::screen_text(40, 2, 20), "RECORD NUMBER 1 OF 3");
    // The high digit of the attribute is the background, 1 for blue, and the low digit the text, E
    // for yellow. Columns 40 to 59 are exactly the 20 characters of the heading.
    for (int col = 40; col < 60; ++col) EXPECT_EQ(test::screen_attr(col, 2), 0x1E) << "yellow on blue, column " << col;

    struct Field {
        int col, row;
        const char* text;
    };
    // Columns and rows count from 1. The one-letter codes are shown as words: S as Straight, M as
    // Married, F as Female.
    const Field fields[] = {
        {18, 4, "MARTHA"}, {18, 5, "QUELLING"}, {18, 7, "Nightjar"}, {18, 8, "Straight"}, {18, 9, "Duluth"},
        {18, 10, "MN"},    {63, 7, "7/4/1995"}, {63, 8, "Married"},  {63, 9, "Female"},   {63, 10, "12"},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(test::screen_text(f.col, f.row, std::strlen(f.text)), f.text);
        EXPECT_EQ(test::screen_attr(f.col, f.row), 0x0B) << f.text << " in light cyan on black";
    }
    EXPECT_EQ(test::screen_row_text(6), std::string(80, ' ')) << "row 6 gets nothing";
    // The cursor is left where the command key is awaited, the same place the caller's cursor is
    // sent to.
    EXPECT_EQ(rt::where_x(), 56);
    EXPECT_EQ(rt::where_y(), 13);
}

TEST_F(BrowserTest, QuitClosesTheFileAndShowsTheCursorAgain) {
    fs.put("users.dat", file_of(three_players));
    pc::set_call_logging(true);
    EXPECT_EQ(run_usered("Q"), 0);
    EXPECT_EQ(fs.open_handles(), 0u);
    const auto& log = pc::call_log();
    ASSERT_FALSE(log.empty());
    // Searches the log from its end for int 10h with function 01h in AH, which sets the cursor
    // shape. Earlier shapes do not matter, only the one left behind on exit. The throw fails the
    // test if none was ever set.
    const pc::InterruptCall& last_shape = [&]() -> const pc::InterruptCall& {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->vector == 0x10 && it->in.ax.hi() == 0x01) return *it;
        throw std::runtime_error("no cursor shape set");
    }();
    // CH holds the first line of the cursor and CL the last: 0x0E is 14 and 0x0F is 15.
    EXPECT_EQ(last_shape.in.cx.w, 0x0E0F) << "the VGA's underline cursor, lines 14 to 15";
}

TEST_F(BrowserTest, LettersOutsideTheSetsShowNothingAndNegativePointersTheirSign) {
    std::vector<UserRecord> records = {three_players[2]};
    fs.put("users.dat", file_of(records));
    EXPECT_EQ(run_usered("q"), 0);
    EXPECT_EQ(test::screen_text(18, 8, 10), std::string(10, ' '));
    EXPECT_EQ(test::screen_text(63, 8, 10), std::string(10, ' '));
    EXPECT_EQ(test::screen_text(63, 9, 10), std::string(10, ' '));
    // The space after the number is checked too, so that a stray digit behind it would be noticed.
    EXPECT_EQ(test::screen_text(63, 10, 3), "-1 ");
    EXPECT_EQ(test::screen_text(40, 2, 21), "RECORD NUMBER 1 OF 1 ");
}

TEST_F(BrowserTest, APartialRecordAtTheEndIsNotCounted) {
    // A record takes 1070 bytes, so the file has 3710: three whole records and 500 bytes that do
    // not make a fourth.
    fs.put("users.dat", file_of(three_players) + std::string(500, 'x'));
    EXPECT_EQ(run_usered("q"), 0);
    EXPECT_EQ(test::screen_text(40, 2, 20), "RECORD NUMBER 1 OF 3");
}

TEST_F(BrowserTest, WithoutWholeRecordsThereAreNoUsers) {
    const struct {
        const char* what;
        bool exists;
        size_t bytes;
    } cases[] = {{"no file", false, 0}, {"empty file", true, 0}, {"one byte short", true, 1069}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::start_test_machine({}, &fs);
        user_file =
            rt::SharedRecordFile(user_file_name, user_record_size);  // the last machine is gone, and its files with it
        // Emptied by assignment, not replaced by another object, because the machine started above
        // was given the address of this one.
        fs = test::MemoryFileSystem{};
        fs.put("kv1.dat", "\r\n");
        if (c.exists) fs.put("users.dat", std::string(c.bytes, '\0'));
        EXPECT_EQ(run_usered("q"), 0);
        // One column more than the message is compared, to show that nothing follows it.
        EXPECT_EQ(test::screen_text(1, 1, std::strlen(no_users) + 1), std::string(no_users) + " ");
        EXPECT_EQ(test::screen_row_text(2), std::string(80, ' '));
        EXPECT_EQ(fs.open_handles(), 0u);
        if (c.exists) {
            EXPECT_EQ(fs.contents("users.dat")->size(), c.bytes) << "the file is left as it was";
        }
    }
}

TEST_F(BrowserTest, AnUnreadableUserFileStopsWithItsIoError) {
    fs.put("users.dat", file_of(three_players));
    // The control file is opened first, the user file next.
    fs.fail(2, pc::backend::dos_access_denied, test::MemoryFileSystem::Op::open);
    // 5 is the DOS code for access denied; the failed open comes out as the program's exit code.
    EXPECT_EQ(run_usered("q"), 5);
}

// The caller's side of the record screen, byte for byte.
class BrowserRemoteTest : public BrowserTest {
protected:
    // The tests here do not go through usered_program, so the port, the console, the door state,
    // the screen file and the user file are all made ready by hand. The second machine start puts
    // the caller on COM1 and keeps the files the base class stored.
    void SetUp() override {
        BrowserTest::SetUp();
        test::start_test_machine({}, &fs, test::caller_on(1));
        test::open_caller_port();
        rt::console_start();
        // Comes before the colours are set, so that the values below are the ones the drawing
        // starts from.
        door_state_reset();
        door.local_color = true;
        door.cur_fg = 7;
        door.cur_bg = 0;
        rt::window(1, 1, 80, 24);
        fs.put("users.dat", file_of(three_players));
        rt::assign(screen_file, "kv1.dat");
        ASSERT_TRUE(user_file.open());
    }
};

TEST_F(BrowserRemoteTest, TheCallerGetsTheRecordScreenAsSequences) {
    user_file.read(3, &current_record);
    draw_record();
    // Positions are sent as row, then column. The bold set by 1;37 stays on, so 33 on 44 gives the
    // heading its yellow on blue and 36 the fields their light cyan. A field with nothing to show,
    // such as row 8, still gets its cursor move.
    EXPECT_EQ(test::caller().written,
              "\x1b[2J"
              "\x1b[0m\x1b[2J\x1b[1;32mKAVRO USER EDITOR\r\n"
              "\x1b[0m\x1b[1;37m\x1b[32m"
              "\x1b[2;40f\x1b[33m\x1b[44mRECORD NUMBER 3 OF 3\x1b[40m\x1b[36m"
              "\x1b[4;18fHORTENSE\x1b[5;18fQUELLING\x1b[7;18fPilgrim\x1b[8;18f\x1b[9;18fDuluth\x1b[10;18fMN"
              "\x1b[7;63f7/4/1995\x1b[8;63f\x1b[9;63f\x1b[10;63f-1");
}

TEST_F(BrowserRemoteTest, CommandKeysAreReadWithoutEchoAndOthersDropped) {
    const struct {
        // Each entry ends with the one key that is a command. In the first, k, Z, 5, Enter and
        // Escape are read and dropped before the comma is returned; in "K1x" the x comes back as a
        // capital.
        const char* typed;
        char command;
    } cases[] = {
        {"kZ5\r\x1b,", ','}, {".", '.'}, {"a", 'A'}, {"j", 'J'}, {"K1x", 'X'}, {"y", 'Y'}, {"q", 'Q'}, {"\x01Q", 'Q'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each case, since the comparison below expects a single cursor move.
        test::caller().written.clear();
        test::caller_types(c.typed);
        EXPECT_EQ(read_command(), static_cast<uint8_t>(c.command));
        EXPECT_EQ(test::caller().written, "\x1b[13;56f") << "only the cursor move is sent";
        // Dropped keys are consumed, not left on the line, so none can reach the next case.
        EXPECT_EQ(test::caller_bytes_unread(), 0u);
    }
}

}  // namespace
