#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/line_input.h"
#include "door/terminal/output.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/caller_line.h"
#include "tests/support/terminal_fixture.h"
#include "tests/support/test_machine.h"

namespace {

using test::caller;
using test::machine;
using test::screen_attr;
using test::screen_row_text;
using test::screen_text;

constexpr uint8_t scan_f2 = 60;

// Carrier queries the line may see during a call before it counts as stuck: a call that
// waits for keys that never come, or loops for ever, ends at a hang-up instead of hanging
// the test.
constexpr int stuck_after = 20000;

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
        caller().written.clear();
    }

    static rt::Text read_line(int16_t max, bool highlight) {
        call = Call{max, highlight, {}, false};
        const int limit = caller().carrier_queries + stuck_after;
        caller().hangs_up_when = [limit] { return caller().carrier_queries > limit; };
        rt::run_program(run_call);
        EXPECT_TRUE(call.returned) << "the call did not come back";
        return call.answer;
    }

    // Each call that sends tests the carrier once, before its first byte: a caller who hangs
    // up after any byte of the answer's echo gets the rest of that call and nothing after it.
    // `prepare` starts afresh and types the keys.
    void expect_calls(const std::function<void()>& prepare, int16_t max, bool highlight,
                      const std::vector<std::string_view>& calls) {
        std::string all;
        std::vector<size_t> call_ends;
        for (const std::string_view c : calls) {
            all += c;
            call_ends.push_back(all.size());
        }
        for (size_t bytes = 1; bytes <= all.size(); ++bytes) {
            SCOPED_TRACE(testing::Message() << "hang-up after " << bytes << " bytes");
            prepare();
            caller().hangs_up_when = [bytes] { return caller().written.size() >= bytes; };
            call = Call{max, highlight, {}, false};
            EXPECT_EQ(rt::run_program(run_call), 0);
            size_t end = 0;
            for (const size_t e : call_ends)
                if (end < bytes) end = e;
            EXPECT_EQ(caller().written, all.substr(0, end));
            EXPECT_EQ(call.returned, end == all.size());
        }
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
            restart();
            test::caller_types(std::string{static_cast<char>(b), 'Z'});
            const uint8_t key = read_filtered_key();
            switch (range.result) {
                case Filtered::passes: EXPECT_EQ(key, b); break;
                case Filtered::dot: EXPECT_EQ(key, '.'); break;
                case Filtered::never_delivered: EXPECT_EQ(key, 'Z'); break;
            }
        }
    }
    EXPECT_EQ(covered, 256);
    EXPECT_EQ(caller().written, "");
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
    std::string_view keys, answer;
    std::vector<std::string_view> calls;  // what each call that sends gives the line: a byte per call
    uint8_t answer_attr;
};

const std::vector<std::string_view> blue_field = {"\x1b[44m", " ", " ", " ", " ", " ", "\b", "\b", "\b", "\b", "\b"};

std::vector<std::string_view> joined(std::vector<std::string_view> first, const std::vector<std::string_view>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::string all_of(const std::vector<std::string_view>& calls) {
    std::string all;
    for (const std::string_view c : calls) all += c;
    return all;
}

// Light grey on blue for the empty field, then white on the earlier background.
const FieldCase field_cases[] = {
    {7, 0, "ab\r", "ab",
     joined(blue_field, {"a", "b", "\x1b[1;37m", "\x1b[40m", "\b", "\b", "ab", " ", " ", " ", "\x1b[0m", "\r\n"}),
     0x0F},
    {14, 4, "xyz\r", "xyz",
     joined(joined({"\x1b[0;37;41m"}, blue_field),
            {"x", "y", "z", "\x1b[1;37m", "\x1b[41m", "\b", "\b", "\b", "xyz", " ", " ", "\x1b[33m", "\r\n"}),
     0x4F},
    {7, 0, "\r", "", joined(blue_field, {"\x1b[1;37m", "\x1b[40m", "", " ", " ", " ", " ", " ", "\x1b[0m", "\r\n"}),
     0x0F},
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
            test::caller_types(c.keys);
            EXPECT_EQ(read_line(5, true), c.answer);
            EXPECT_EQ(caller().written, all_of(c.calls));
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

TEST_F(LineInputTest, HighlightedFieldIsSentAByteACall) {
    for (const bool ansi_local : {false, true}) {
        for (const FieldCase& c : field_cases) {
            SCOPED_TRACE(testing::Message()
                         << "keys " << testing::PrintToString(std::string(c.keys)) << ", ansi_local " << ansi_local);
            expect_calls(
                [&] {
                    restart();
                    door.ansi_local = ansi_local;
                    door_set_colors(c.fg, c.bg);
                    prompt("Alias: ");
                    test::caller_types(c.keys);
                },
                5, true, c.calls);
        }
    }
}

TEST_F(LineInputTest, EmptyBlueFieldIsShownBeforeTheFirstKey) {
    prompt("Alias: ");
    // A hang-up once the field is out stops the call at the first key wait, with the field
    // on the screen.
    const size_t field_bytes = all_of(blue_field).size();
    caller().hangs_up_when = [field_bytes] { return caller().written.size() >= field_bytes; };
    call = Call{5, true, {}, false};
    EXPECT_EQ(rt::run_program(run_call), 0);
    EXPECT_FALSE(call.returned);
    EXPECT_EQ(caller().written, "\x1b[44m     \b\b\b\b\b");
    EXPECT_EQ(screen_text(1, 1, 13), "Alias:       ");
    for (int col = 8; col <= 12; ++col) EXPECT_EQ(screen_attr(col, 1), 0x17) << "column " << col;
    EXPECT_EQ(screen_attr(13, 1), 0x07);
}

TEST_F(LineInputTest, NoFieldUnlessHighlightedForAnAnsiColorCaller) {
    for (const bool ansi_color : {false, true}) {
        SCOPED_TRACE(ansi_color);
        restart();
        door.ansi_color = ansi_color;
        test::caller_types("ab\r");
        EXPECT_EQ(read_line(5, !ansi_color), "ab");
        EXPECT_EQ(caller().written, "ab\r\n");
        EXPECT_EQ(screen_text(1, 1, 3), "ab ");
        EXPECT_EQ(screen_attr(1, 1), 0x07);
        EXPECT_EQ(screen_attr(2, 1), 0x07);
        EXPECT_EQ(door.cur_fg, 7);
        EXPECT_EQ(door.cur_bg, 0);
    }
}

TEST_F(LineInputTest, SemicolonsAnswerTheFollowingPromptsWithoutKeys) {
    test::caller_types("a;b;c\r");
    EXPECT_EQ(read_line(10, false), "a");
    EXPECT_EQ(caller().written, "a;b;c\r\n");
    EXPECT_EQ(door.answer_queue, "b;c");

    test::caller_types("d\r");
    for (const std::string_view queued : {"b", "c"}) {
        SCOPED_TRACE(queued);
        prompt("");
        EXPECT_EQ(read_line(10, true), queued);
        // White, then back to the prompt's colour; no field, no line break, no key taken.
        EXPECT_EQ(caller().written, "\x1b[1;37m" + std::string(queued) + "\x1b[0m");
        EXPECT_EQ(test::caller_bytes_unread(), 2u);
        EXPECT_EQ(rt::where_y(), 2);
    }
    EXPECT_EQ(screen_text(1, 2, 3), "bc ");
    EXPECT_EQ(screen_attr(1, 2), 0x0F);
    EXPECT_EQ(screen_attr(2, 2), 0x0F);

    prompt("");
    EXPECT_EQ(read_line(10, false), "d");
    EXPECT_EQ(caller().written, "d\r\n");
    EXPECT_EQ(test::caller_bytes_unread(), 0u);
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
        EXPECT_EQ(caller().written, c.sent);
        EXPECT_EQ(door.cur_fg, c.fg);
        EXPECT_EQ(door.cur_bg, c.bg);
        EXPECT_EQ(rt::where_x(), 1 + static_cast<int>(c.answer.size()));
        EXPECT_EQ(rt::where_y(), 1);
    }
}

TEST_F(LineInputTest, EmptyPartOfTheQueueFallsToTheKeyboardAndKeepsTheRest) {
    test::caller_types("a;;b\r");
    EXPECT_EQ(read_line(10, false), "a");
    EXPECT_EQ(door.answer_queue, ";b");

    test::caller_types("x\r");
    prompt("");
    EXPECT_EQ(read_line(10, false), "x");
    EXPECT_EQ(caller().written, "x\r\n");
    EXPECT_EQ(door.answer_queue, "b");

    prompt("");
    EXPECT_EQ(read_line(10, false), "b");
    EXPECT_EQ(caller().written, "\x1b[1;37mb\x1b[0m");
    EXPECT_EQ(door.answer_queue, "");
}

TEST_F(LineInputTest, TypedAnswerWithSemicolonStaysWithinTheField) {
    test::caller_types("abc;defgh\r");
    EXPECT_EQ(read_line(5, false), "abc");
    EXPECT_EQ(caller().written, "abc;d\r\n");
    EXPECT_EQ(door.answer_queue, "d");
    prompt("");
    EXPECT_EQ(read_line(5, false), "d");
    EXPECT_EQ(door.answer_queue, "");
}

TEST_F(LineInputTest, EnterOnAnEmptyLineStillEndsTheLine) {
    prompt("Name? ");
    test::caller_types("\r");
    EXPECT_EQ(read_line(5, false), "");
    EXPECT_EQ(caller().written, "\r\n");
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_EQ(rt::where_y(), 2);
    EXPECT_EQ(door.answer_queue, "");
}

TEST_F(LineInputTest, ControlAndHighBytesEnterAsDotsButTabStays) {
    machine().console.type(
        "\x1b\t\n\xc8\x7f"
        "a\r");
    EXPECT_EQ(read_line(10, false), ".\t...a");
    EXPECT_EQ(caller().written, ".\t...a\r\n");
}

TEST_F(LineInputTest, ChatDuringInputEntersAsDot) {
    // F2 opens the chat, ESC closes it; the key reader then hands over the byte 3.
    machine().console.type_extended(scan_f2);
    machine().console.type(
        "\x1b"
        "x\r");
    EXPECT_EQ(read_line(10, false), ".x");
    const std::string& sent = caller().written;
    EXPECT_TRUE(sent.starts_with("\x1b[19;1f")) << testing::PrintToString(sent);
    // The chat leaves its last cleared row as the cursor; the echo goes on from there.
    EXPECT_TRUE(sent.ends_with("\x1b[24;1f\x1b[K.x\r\n")) << testing::PrintToString(sent);
}

TEST_F(LineInputTest, KeysBeyondTheFieldAreDroppedAndBackspaceStillWorks) {
    test::caller_types("abcdX\b\bz\r");
    EXPECT_EQ(read_line(3, false), "az");
    EXPECT_EQ(caller().written, "abc\b \b\b \bz\r\n");
    EXPECT_EQ(screen_row_text(1), padded("az"));
}

TEST_F(LineInputTest, BackspaceOnAnEmptyAnswerDoesNothing) {
    prompt(">");
    test::caller_types("\b\b\bx\b\b\r");
    EXPECT_EQ(read_line(5, false), "");
    // Only the one backspace that had a character to remove is echoed.
    EXPECT_EQ(caller().written, "x\b \b\r\n");
    EXPECT_EQ(screen_row_text(1), padded(">"));
    // The removal is three calls of a byte each.
    expect_calls(
        [this] {
            restart();
            prompt(">");
            test::caller_types("\b\b\bx\b\b\r");
        },
        5, false, {"x", "\b", " ", "\b", "\r\n"});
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
            test::caller_types(c.keys);
            answer[screen_off] = read_line(c.max, true);
            sent[screen_off] = caller().written;
            if (screen_off) {
                EXPECT_EQ(screen_row_text(1), padded(""));
            }
        }
        EXPECT_EQ(sent[1], sent[0]);
        EXPECT_EQ(answer[1], answer[0]);
    }
}

TEST_F(LineInputTest, FieldWiderThanTheRowComesBack) {
    test::caller_types("x\r");
    EXPECT_EQ(read_line(100, true), "x");
    // Locally the field wraps and starts the next row; the padding stops where that row ends.
    EXPECT_EQ(caller().written, "\x1b[44m" + std::string(100, ' ') + std::string(100, '\b') + "x" +
                                    "\x1b[1;37m\x1b[40m\bx" + std::string(79, ' ') + "\x1b[0m\r\n");
}

}  // namespace
