/*
 * Exercises the editor's small output helpers: blank lines, screen files copied to the caller and
 * the pause prompt. Each test starts from a fresh simulated machine with a caller on port 1, an 80
 * by 24 window and an in-memory file system. Results are read from three sides: the bytes the
 * caller received, the local screen's text and attributes, and the log of file operations. The
 * failure tests run the helper as a program, since there it ends with an exit code and leaves its
 * reason in the failure log.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/setup/door_state.h"
#include "editor/screen_helpers.h"
#include "runtime/command_line.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/terminal_fixture.h"

namespace {

using Op = test::MemoryFileSystem::Op;

class ScreenHelpersTest : public test::TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        // The machine comes first, as the port and the console opened next belong to it.
        test::start_test_machine({}, &fs, test::caller_on(1));
        test::open_caller_port();
        rt::console_start();
        rt::window(1, 1, 80, 24);
        rt::file_mode = 2;
        rt::assign(screen, "kv1.dat");
    }

    // Starts a new machine with SHARE present or absent, then repeats the port, console and window
    // steps of SetUp, which the old machine had. The file mode is not set here, so a test that
    // depends on it sets it afterwards.
    void use_share(bool installed) {
        pc::backend::MachineConfig config;
        config.share_installed = installed;
        test::start_test_machine(config, &fs, test::caller_on(1));
        test::open_caller_port();
        rt::console_start();
        rt::window(1, 1, 80, 24);
    }

    // Walks the log backwards, so the latest open counts. 0xFF stands for no open logged and
    // differs from the modes the tests expect, 0 and 64.
    uint8_t last_open_mode() const {
        for (auto it = fs.log.rbegin(); it != fs.log.rend(); ++it)
            if (it->op == Op::open) return it->mode;
        return 0xFF;
    }

    test::MemoryFileSystem fs;
    rt::TextFile screen;
};

TEST_F(ScreenHelpersTest, BlankLinesWriteThatManyLineBreaks) {
    // A count of zero or below sends nothing, so a negative count must not wrap round to a large
    // one.
    const struct {
        int16_t count;
        const char* sent;
    } cases[] = {{0, ""}, {-1, ""}, {2, "\r\n\r\n"}, {1, "\r\n"}};
    for (const auto& c : cases) {
        test::caller().written.clear();
        blank_lines(c.count);
        EXPECT_EQ(test::caller().written, c.sent) << c.count;
    }
}

TEST_F(ScreenHelpersTest, ScreenFileLinesGoOutWithLineBreaksAndTheColorsAreSentInFull) {
    // Stored in capitals and asked for in small letters, so the lookup has to ignore case.
    fs.put("KV1.DAT", "one\r\ntwo\r\nthree\r\n");
    show_screen_file(screen, "kv1.dat");
    EXPECT_EQ(test::caller().written,
              "one\r\ntwo\r\nthree\r\n"
              "\x1b[0m"     // 7 on 0 from a recorded blue foreground
              "\x1b[1;37m"  // white
              "\x1b[32m");  // light green
    EXPECT_EQ(test::screen_text(1, 3, 5), "three");
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_EQ(rt::where_y(), 4) << "the cursor waits at the start of the fourth line";
    EXPECT_EQ(door.cur_fg, 10);
    EXPECT_EQ(door.cur_bg, 0);
    // Light green, 10, on black, 0, gives 0x0A: the local attribute agrees with the recorded
    // colors.
    EXPECT_EQ(rt::text_attr(), 0x0A);
    EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(ScreenHelpersTest, ALongLineShowsItsFirst255Characters) {
    fs.put("kv1.dat", std::string(300, 'x') + "\r\nnext\r\n");
    show_screen_file(screen, "kv1.dat");
    const std::string& sent = test::caller().written;
    // 255 characters, the line break's 2 and the first 2 of the next line make 259. The other 45
    // x's are dropped and do not spill into a line of their own.
    EXPECT_EQ(sent.substr(0, 259), std::string(255, 'x') + "\r\nne");
    EXPECT_EQ(sent.find(std::string(256, 'x')), std::string::npos);
}

TEST_F(ScreenHelpersTest, OnlyCrEndsAScreenFileLine) {
    fs.put("kv1.dat", "top\nstill top\r\nnext\r\n");
    show_screen_file(screen, "kv1.dat");
    const std::string two_lines = "top\nstill top\r\nnext\r\n";
    // The escape that starts the color sequence must follow at once, so nothing else was sent
    // after the last line.
    EXPECT_EQ(test::caller().written.substr(0, two_lines.size() + 1), two_lines + "\x1b");
}

TEST_F(ScreenHelpersTest, ShareChoosesTheOpenModesAndMovesTheProcessModeTo66) {
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "SHARE installed" : "no SHARE");
        use_share(share);
        // Set again on each pass, because the pass with SHARE leaves the mode at 66.
        rt::file_mode = 2;
        fs.put("kv1.dat", "x\r\n");
        show_screen_file(screen, "kv1.dat");
        EXPECT_EQ(last_open_mode(), share ? 64 : 0);
        EXPECT_EQ(rt::file_mode, share ? 66 : 2);
        EXPECT_EQ(share_installed(), share);
    }
}

TEST_F(ScreenHelpersTest, TheOpenIsRetriedUntilItSucceeds) {
    fs.put("kv1.dat", "x\r\n");
    // One failure short of the limit: opens 1 to 8999 fail and the 9000th succeeds. The next test
    // fails that one too.
    for (int nth = 1; nth <= 8999; ++nth) fs.fail(nth, pc::backend::dos_sharing_violation, Op::open);
    show_screen_file(screen, "kv1.dat");
    EXPECT_EQ(fs.count(Op::open), 9000);
    EXPECT_EQ(test::caller().written.substr(0, 3), "x\r\n");
}

TEST_F(ScreenHelpersTest, AfterNineThousandFailedOpensTheProgramEndsSilently) {
    fs.put("kv1.dat", "x\r\n");
    fs.current_directory = "/srv/kavro";
    for (int nth = 1; nth <= 9000; ++nth)
        fs.fail(nth, pc::backend::dos_access_denied, Op::open, pc::backend::HostCause::permission_denied);
    rt::set_command_line({"usered"});
    EXPECT_EQ(test::run_as_program([&] { show_screen_file(screen, "kv1.dat"); }), 0);
    EXPECT_EQ(fs.count(Op::open), 9000);
    EXPECT_EQ(test::caller().written, "");
    EXPECT_EQ(test::screen_row_text(1), std::string(80, ' ')) << "no message";
    ASSERT_EQ(test::machine().failure_log.lines.size(), 1u) << "but the failure log has the reason";
    // The first 20 characters are the date, the time and the spaces behind them, which vary from
    // run to run.
    EXPECT_EQ(test::machine().failure_log.lines[0].substr(20),
              "usered: cannot open the screen file /srv/kavro/kv1.dat: permission denied (9000 tries); check that it "
              "is readable and not held by another program");
}

TEST_F(ScreenHelpersTest, AMissingScreenFileStopsWithTheNotOpenForInputError) {
    fs.current_directory = "/srv/kavro";
    rt::set_command_line({"usered"});
    EXPECT_EQ(test::run_as_program([&] { show_screen_file(screen, "kv1.dat"); }), 104);
    ASSERT_EQ(test::machine().failure_log.lines.size(), 1u);
    EXPECT_EQ(test::machine().failure_log.lines[0].substr(20),
              "usered: Runtime error 104: file not open for input (/srv/kavro/kv1.dat: missing); check the game "
              "directory's files, their permissions and the disk");
}

TEST_F(ScreenHelpersTest, PausePromptShowsItsPromptAndDropsEveryKeyTypedAhead) {
    test::caller_types("abc");
    pause_prompt();
    EXPECT_EQ(test::caller().written, "\x1b[1;34m[\x1b[37mPAUSE\x1b[34m]\x1b[37m");
    EXPECT_EQ(test::caller_bytes_unread(), 0u);
    EXPECT_EQ(test::screen_text(1, 1, 7), "[PAUSE]");
    // Light blue for the bracket and bright white for the word: the bold set by the first sequence
    // carries over to the later colors.
    EXPECT_EQ(test::screen_attr(1, 1), 0x09);
    EXPECT_EQ(test::screen_attr(2, 1), 0x0F);
}

TEST_F(ScreenHelpersTest, PausePromptWaitsWithoutSpinningForTheSysopsKey) {
    door.local_mode = true;
    test::machine().console.one_key_per_wait = true;
    // Marks the present wait as having had its key, so x cannot be read until the prompt has let
    // the host wait again.
    test::machine().console.released_this_wait = true;  // the key arrives with the next wait
    test::machine().console.type("x");
    pause_prompt();
    EXPECT_FALSE(test::machine().console.keys_left());
    EXPECT_GE(test::machine().waiter.waits, 1) << "the polling loop let the host idle";
}

}  // namespace
