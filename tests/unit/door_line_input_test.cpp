#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/terminal/line_input.h"
#include "door/terminal/output.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/fake_remote.h"
#include "tests/support/terminal_fixture.h"
#include "tests/support/test_machine.h"

namespace {

using test::machine;
using test::remote;
using test::screen_attr;
using test::screen_row_text;
using test::screen_text;

constexpr uint8_t scan_f2 = 60;

// Carrier tests a call may make before it counts as stuck: a call that waits for keys that
// never come, or loops for ever, ends at a dropped carrier instead of hanging the test.
constexpr int stuck_after = 5000;

struct Call {
    int16_t max = 0;
    bool highlight = false;
    rt::Text answer;
    bool returned = false;
};
Call call;

void run_call() {
    door_read_line(call.answer, call.max, call.highlight);
    call.returned = true;
}

class LineInputTest : public test::TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        // The status row and its time limit belong to another unit; keep them out of the way.
        door.status_enabled = false;
        door.ansi_color = true;
    }
    void restart() { SetUp(); }

    // The prompt goes out first; what the test looks at is what the line input sends.
    static void prompt(std::string_view text) {
        door_write(text);
        remote().sent.clear();
        remote().carrier_tests = 0;
    }

    static rt::Text read_line(int16_t max, bool highlight) {
        call = Call{max, highlight, {}, false};
        remote().drop_carrier_after = remote().carrier_tests + stuck_after;
        rt::run_program(run_call);
        EXPECT_TRUE(call.returned) << "the call did not come back";
        return call.answer;
    }
};

std::string padded(std::string_view text) {
    std::string s(text);
    s.resize(80, ' ');
    return s;
}

enum class Filtered { passes, dot, never_delivered };

struct FilterRange {
    int first, last;
    Filtered result;
};

TEST_F(LineInputTest, FilterOverAllBytes) {
    // 0 from the line counts as no key; Ctrl-A and Ctrl-N are dropped by the key reader.
    const FilterRange table[] = {
        {0, 1, Filtered::never_delivered}, {2, 7, Filtered::dot},       {8, 9, Filtered::passes},
        {10, 12, Filtered::dot},           {13, 13, Filtered::passes},  {14, 14, Filtered::never_delivered},
        {15, 31, Filtered::dot},           {32, 126, Filtered::passes}, {127, 255, Filtered::dot},
    };
    int covered = 0;
    for (const FilterRange& range : table) {
        for (int b = range.first; b <= range.last; ++b, ++covered) {
            SCOPED_TRACE(testing::Message() << "byte " << b);
            remote().incoming.assign({static_cast<uint8_t>(b), 'Z'});
            const uint8_t key = read_filtered_key();
            switch (range.result) {
                case Filtered::passes: EXPECT_EQ(key, b); break;
                case Filtered::dot: EXPECT_EQ(key, '.'); break;
                case Filtered::never_delivered: EXPECT_EQ(key, 'Z'); break;
            }
        }
    }
    EXPECT_EQ(covered, 256);
    EXPECT_EQ(remote().sent, "");
}

struct QueueCase {
    std::string_view queue, answer, rest;
};

TEST_F(LineInputTest, TakeQueuedAnswerSplitsAtTheFirstSemicolon) {
    const QueueCase table[] = {
        {"", "", ""},    {"abc", "abc", ""}, {"a;b;c", "a", "b;c"}, {";b", "", "b"},
        {"a;", "a", ""}, {";;", "", ";"},    {"a;;b", "a", ";b"},
    };
    for (const QueueCase& c : table) {
        SCOPED_TRACE(c.queue);
        door.answer_queue = c.queue;
        EXPECT_EQ(take_queued_answer(), c.answer);
        EXPECT_EQ(door.answer_queue, c.rest);
    }
}

struct FieldCase {
    uint8_t fg, bg;  // the colours in force when the prompt is asked
    std::string_view keys, answer, sent;
    int carrier_tests;  // one per call that sends and one per key taken: a byte per call
    uint8_t answer_attr;
};

// Light grey on blue for the empty field, then white on the earlier background.
const FieldCase field_cases[] = {
    {7, 0, "ab\r", "ab",
     "\x1b[44m     \b\b\b\b\bab"
     "\x1b[1;37m\x1b[40m\b\bab   \x1b[0m\r\n",
     1 + 10 + 3 + 2 + 2 + 2 + 1 + 3 + 1 + 1, 0x0F},
    {14, 4, "xyz\r", "xyz",
     "\x1b[0;37;41m\x1b[44m     \b\b\b\b\bxyz"
     "\x1b[1;37m\x1b[41m\b\b\bxyz  \x1b[33m\r\n",
     2 + 10 + 4 + 3 + 2 + 3 + 1 + 2 + 1 + 1, 0x4F},
    {7, 0, "\r", "",
     "\x1b[44m     \b\b\b\b\b"
     "\x1b[1;37m\x1b[40m     \x1b[0m\r\n",
     1 + 10 + 1 + 2 + 1 + 5 + 1 + 1, 0x0F},
};

TEST_F(LineInputTest, HighlightedFieldForAnAnsiColorCaller) {
    for (const bool ansi_local : {false, true}) {
        for (const FieldCase& c : field_cases) {
            SCOPED_TRACE(testing::Message()
                         << "keys " << testing::PrintToString(std::string(c.keys)) << ", ansi_local " << ansi_local);
            restart();
            door.ansi_local = ansi_local;
            door_set_colors(c.fg, c.bg);
            prompt("Alias: ");
            remote().type(c.keys);
            EXPECT_EQ(read_line(5, true), c.answer);
            EXPECT_EQ(remote().sent, c.sent);
            EXPECT_EQ(remote().carrier_tests, c.carrier_tests);
            EXPECT_EQ(door.cur_fg, c.fg);
            EXPECT_EQ(door.cur_bg, c.bg);
            EXPECT_EQ(screen_text(1, 1, 13), "Alias: " + padded(c.answer).substr(0, 5) + " ");
            for (int col = 8; col <= 12; ++col) EXPECT_EQ(screen_attr(col, 1), c.answer_attr) << "column " << col;
            EXPECT_EQ(screen_attr(13, 1), 0x07);
            EXPECT_EQ(rt::where_x(), 1);
            EXPECT_EQ(rt::where_y(), 2);
        }
    }
}

TEST_F(LineInputTest, EmptyBlueFieldIsShownBeforeTheFirstKey) {
    prompt("Alias: ");
    // Dropping the carrier at the first key wait stops the call with the field on the screen.
    remote().drop_carrier_after = 1 + 10;
    call = Call{5, true, {}, false};
    EXPECT_EQ(rt::run_program(run_call), 0);
    EXPECT_FALSE(call.returned);
    EXPECT_EQ(remote().sent, "\x1b[44m     \b\b\b\b\b");
    EXPECT_EQ(screen_text(1, 1, 13), "Alias:       ");
    for (int col = 8; col <= 12; ++col) EXPECT_EQ(screen_attr(col, 1), 0x17) << "column " << col;
    EXPECT_EQ(screen_attr(13, 1), 0x07);
}

TEST_F(LineInputTest, NoFieldUnlessHighlightedForAnAnsiColorCaller) {
    for (const bool ansi_color : {false, true}) {
        SCOPED_TRACE(ansi_color);
        restart();
        door.ansi_color = ansi_color;
        remote().type("ab\r");
        EXPECT_EQ(read_line(5, !ansi_color), "ab");
        EXPECT_EQ(remote().sent, "ab\r\n");
        EXPECT_EQ(screen_text(1, 1, 3), "ab ");
        EXPECT_EQ(screen_attr(1, 1), 0x07);
        EXPECT_EQ(screen_attr(2, 1), 0x07);
        EXPECT_EQ(door.cur_fg, 7);
        EXPECT_EQ(door.cur_bg, 0);
    }
}

TEST_F(LineInputTest, SemicolonsAnswerTheFollowingPromptsWithoutKeys) {
    remote().type("a;b;c\r");
    EXPECT_EQ(read_line(10, false), "a");
    EXPECT_EQ(remote().sent, "a;b;c\r\n");
    EXPECT_EQ(door.answer_queue, "b;c");

    remote().type("d\r");
    for (const std::string_view queued : {"b", "c"}) {
        SCOPED_TRACE(queued);
        prompt("");
        EXPECT_EQ(read_line(10, true), queued);
        // White, then back to the prompt's colour; no field, no line break, no key taken.
        EXPECT_EQ(remote().sent, "\x1b[1;37m" + std::string(queued) + "\x1b[0m");
        EXPECT_EQ(remote().incoming.size(), 2u);
        EXPECT_EQ(rt::where_y(), 2);
    }
    EXPECT_EQ(screen_text(1, 2, 3), "bc ");
    EXPECT_EQ(screen_attr(1, 2), 0x0F);
    EXPECT_EQ(screen_attr(2, 2), 0x0F);

    prompt("");
    EXPECT_EQ(read_line(10, false), "d");
    EXPECT_EQ(remote().sent, "d\r\n");
    EXPECT_TRUE(remote().incoming.empty());
}

struct QueuedCase {
    uint8_t fg, bg;
    std::string_view queue;
    int16_t max;
    std::string_view answer, rest, sent;
};

TEST_F(LineInputTest, QueuedAnswerIsCutToTheFieldAndShownInWhite) {
    const QueuedCase table[] = {
        {7, 0, "abcdefgh;x", 3, "abc", "x", "\x1b[1;37mabc\x1b[0m"},
        {14, 1, "hello", 5, "hello", "", "\x1b[37mhello\x1b[33m"},
        {15, 0, "word;", 9, "word", "", "word"},
    };
    for (const QueuedCase& c : table) {
        SCOPED_TRACE(c.queue);
        restart();
        door_set_colors(c.fg, c.bg);
        prompt("");
        door.answer_queue = c.queue;
        EXPECT_EQ(read_line(c.max, true), c.answer);
        EXPECT_EQ(door.answer_queue, c.rest);
        EXPECT_EQ(remote().sent, c.sent);
        EXPECT_EQ(door.cur_fg, c.fg);
        EXPECT_EQ(door.cur_bg, c.bg);
        EXPECT_EQ(rt::where_x(), 1 + static_cast<int>(c.answer.size()));
        EXPECT_EQ(rt::where_y(), 1);
    }
}

TEST_F(LineInputTest, EmptyPartOfTheQueueFallsToTheKeyboardAndKeepsTheRest) {
    remote().type("a;;b\r");
    EXPECT_EQ(read_line(10, false), "a");
    EXPECT_EQ(door.answer_queue, ";b");

    remote().type("x\r");
    prompt("");
    EXPECT_EQ(read_line(10, false), "x");
    EXPECT_EQ(remote().sent, "x\r\n");
    EXPECT_EQ(door.answer_queue, "b");

    prompt("");
    EXPECT_EQ(read_line(10, false), "b");
    EXPECT_EQ(remote().sent, "\x1b[1;37mb\x1b[0m");
    EXPECT_EQ(door.answer_queue, "");
}

TEST_F(LineInputTest, TypedAnswerWithSemicolonStaysWithinTheField) {
    remote().type("abc;defgh\r");
    EXPECT_EQ(read_line(5, false), "abc");
    EXPECT_EQ(remote().sent, "abc;d\r\n");
    EXPECT_EQ(door.answer_queue, "d");
    prompt("");
    EXPECT_EQ(read_line(5, false), "d");
    EXPECT_EQ(door.answer_queue, "");
}

TEST_F(LineInputTest, EnterOnAnEmptyLineStillEndsTheLine) {
    prompt("Name? ");
    remote().type("\r");
    EXPECT_EQ(read_line(5, false), "");
    EXPECT_EQ(remote().sent, "\r\n");
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_EQ(rt::where_y(), 2);
    EXPECT_EQ(door.answer_queue, "");
}

TEST_F(LineInputTest, ControlAndHighBytesEnterAsDotsButTabStays) {
    machine().console.type(
        "\x1b\t\n\xc8\x7f"
        "a\r");
    EXPECT_EQ(read_line(10, false), ".\t...a");
    EXPECT_EQ(remote().sent, ".\t...a\r\n");
}

TEST_F(LineInputTest, ChatDuringInputEntersAsDot) {
    // F2 opens the chat, ESC closes it; the key reader then hands over the byte 3.
    machine().console.type_extended(scan_f2);
    machine().console.type(
        "\x1b"
        "x\r");
    EXPECT_EQ(read_line(10, false), ".x");
    const std::string& sent = remote().sent;
    EXPECT_TRUE(sent.starts_with("\x1b[19;1f")) << testing::PrintToString(sent);
    // The chat leaves its last cleared row as the cursor; the echo goes on from there.
    EXPECT_TRUE(sent.ends_with("\x1b[24;1f\x1b[K.x\r\n")) << testing::PrintToString(sent);
}

TEST_F(LineInputTest, KeysBeyondTheFieldAreDroppedAndBackspaceStillWorks) {
    remote().type("abcdX\b\bz\r");
    EXPECT_EQ(read_line(3, false), "az");
    EXPECT_EQ(remote().sent, "abc\b \b\b \bz\r\n");
    EXPECT_EQ(screen_row_text(1), padded("az"));
}

TEST_F(LineInputTest, BackspaceOnAnEmptyAnswerDoesNothing) {
    prompt(">");
    remote().type("\b\b\bx\b\b\r");
    EXPECT_EQ(read_line(5, false), "");
    // Only the one backspace that had a character to remove is echoed.
    EXPECT_EQ(remote().sent, "x\b \b\r\n");
    EXPECT_EQ(screen_row_text(1), padded(">"));
    // Three keys ignored, then x, one removal, one ignored, Enter, and the line break.
    EXPECT_EQ(remote().carrier_tests, 7 + 1 + 3 + 1);
}

struct ScreenOffCase {
    std::string_view prompt;
    int16_t max;
    std::string_view keys;
};

TEST_F(LineInputTest, LocalScreenOffSendsWhatTheScreenOnSends) {
    // Column 70 with a field of 5: the cursor model of the dark screen runs into the right
    // edge, where walking by the column would never end.
    const std::string near_edge(69, '-');
    const ScreenOffCase table[] = {
        {"Alias: ", 5, "ab\r"}, {"Alias: ", 5, "\r"},   {"Alias: ", 5, "abcdefgh\r"}, {"Alias: ", 10, "ab\bc\r"},
        {"", 5, "a;b\r"},       {near_edge, 5, "ab\r"}, {near_edge, 5, "abcde\r"},    {near_edge, 10, "\bq\r"},
    };
    for (const ScreenOffCase& c : table) {
        SCOPED_TRACE(testing::Message() << "column " << c.prompt.size() + 1 << ", max " << c.max << ", keys "
                                        << testing::PrintToString(std::string(c.keys)));
        std::string sent[2];
        rt::Text answer[2];
        for (const bool screen_off : {false, true}) {
            restart();
            door.local_screen_off = screen_off;
            prompt(c.prompt);
            remote().type(c.keys);
            answer[screen_off] = read_line(c.max, true);
            sent[screen_off] = remote().sent;
            if (screen_off) {
                EXPECT_EQ(screen_row_text(1), padded(""));
            }
        }
        EXPECT_EQ(sent[1], sent[0]);
        EXPECT_EQ(answer[1], answer[0]);
    }
}

TEST_F(LineInputTest, FieldWiderThanTheRowComesBack) {
    remote().type("x\r");
    EXPECT_EQ(read_line(100, true), "x");
    // Locally the field wraps and starts the next row; the padding stops where that row ends.
    EXPECT_EQ(remote().sent, "\x1b[44m" + std::string(100, ' ') + std::string(100, '\b') + "x" +
                                 "\x1b[1;37m\x1b[40m\bx" + std::string(79, ' ') + "\x1b[0m\r\n");
}

}  // namespace
