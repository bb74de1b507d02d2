/*
 * Fixes the exact text of a failure log line and the way bytes from outside are made visible in
 * it. failure_line puts time, optional node, program name and reason in that order; shown_text
 * turns control bytes and invalid UTF-8 into escapes and cuts a long text with a note of its full
 * size. Both are checked by tables of input and expected output, and a last test sends every byte
 * value through shown_text.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/backend/failure_log.h"

// The one form of a failure log line, and how a text from outside shows in it.

namespace {

struct LineCase {
    const char* name;
    pc::backend::DateTime time;
    // No value leaves the node part out altogether, whereas 0 is a node like the others and is
    // printed.
    std::optional<int> node;
    std::string program;
    std::string line;
};

class FailureLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(FailureLine, HasTimeNodeProgramAndReason) {
    const LineCase& c = GetParam();
    EXPECT_EQ(pc::backend::failure_line(c.time, c.node, c.program, "what; to do"), c.line);
}

// The fourth number of each time is the day of the week and the last is a fraction of a second;
// neither appears in the line. A program path is cut to its last part, after a slash or a
// backslash, with its case and extension kept.
const LineCase lines[] = {
    {"WithANode", {2026, 12, 25, 5, 3, 40, 12, 99}, 2, "usered", "2026-12-25 03:40:12 node 2 usered: what; to do"},
    {"WithoutANode", {1995, 7, 4, 2, 0, 0, 0, 0}, std::nullopt, "maint", "1995-07-04 00:00:00 maint: what; to do"},
    {"NodeZero", {2001, 1, 9, 2, 23, 59, 59, 0}, 0, "usered", "2001-01-09 23:59:59 node 0 usered: what; to do"},
    {"ProgramStartedByItsPath",
     {2026, 1, 2, 5, 3, 4, 5, 0},
     255,
     "/opt/bbs/doors/usered",
     "2026-01-02 03:04:05 node 255 usered: what; to do"},
    {"ProgramStartedByADosPath",
     {2026, 1, 2, 5, 3, 4, 5, 0},
     std::nullopt,
     "C:\\KAVRO\\CONVERT.EXE",
     "2026-01-02 03:04:05 CONVERT.EXE: what; to do"},
};

INSTANTIATE_TEST_SUITE_P(Lines, FailureLine, ::testing::ValuesIn(lines),
                         [](const ::testing::TestParamInfo<LineCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

struct ShownCase {
    const char* name;
    std::string text;
    // Counts bytes of the text going in, not of what is shown: 200 escape bytes fit a limit of 200
    // although they show as 400 characters.
    size_t limit;
    std::string shown;
};

class ShownText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, ShowsEveryControlAndCutsWithAMark) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(pc::backend::shown_text(c.text, c.limit), c.shown);
}

constexpr size_t line = pc::backend::shown_line_limit;
constexpr size_t value = pc::backend::shown_value_limit;

// Some literals are split after a hex escape because a following digit, as in 2J, would be read as
// part of it. Texts with a NUL need the explicit length. At the cut, 199 letters and a two-byte
// character make 201 bytes, so the character is dropped whole rather than halved.
const ShownCase shown_cases[] = {
    {"PlainTextAndADosPath", "cannot open C:\\BBS\\NODE1\\DOOR.SYS", line, "cannot open C:\\BBS\\NODE1\\DOOR.SYS"},
    {"ANewlineForgingASecondLine", "x\n2031-01-01 00:00:00 node 9 usered: FORGED", line,
     "x\\n2031-01-01 00:00:00 node 9 usered: FORGED"},
    {"AnOperatingSystemCommand", "\x1b]52;c;QQ==\a", line, "\\e]52;c;QQ==\\a"},
    {"TheOtherNamedControls", std::string("\b\t\v\f\r", 5), line, "\\b\\t\\v\\f\\r"},
    {"NulDelAndUnnamedC0", std::string("\0\x01\x1f\x7f", 4), line, "\\x00\\x01\\x1f\\x7f"},
    {"RawC1Bytes",
     "\x9b"
     "2J\x85\x80",
     line, "\\x9b2J\\x85\\x80"},
    {"C1CodePointsInUtf8",
     "\xc2\x9b"
     "2J\xc2\x80",
     line, "\\u009b2J\\u0080"},
    {"Utf8LettersStayWhateverTheirContinuationBytes", "\xc3\xa9 \xc4\x9b \xe2\x94\x80 \xf0\x9f\x98\x80", line,
     "\xc3\xa9 \xc4\x9b \xe2\x94\x80 \xf0\x9f\x98\x80"},
    {"BytesOutsideValidUtf8", "\xc0\xaf \xed\xa0\x80 \xf5 \xc3", line, "\\xc0\\xaf \\xed\\xa0\\x80 \\xf5 \\xc3"},
    {"ALeadByteBeforeAControl", "\xc3\x1b[2J", line, "\\xc3\\e[2J"},
    {"ATextOfTheLimitIsWhole", std::string(value, 'a'), value, std::string(value, 'a')},
    {"TenKibibytesAreCut", std::string(10240, 'a'), value, std::string(value, 'a') + "...(10240 bytes)"},
    {"TheCutKeepsACharacterWhole", std::string(value - 1, 'a') + "\xc3\xa9", value,
     std::string(value - 1, 'a') + "...(201 bytes)"},
    {"ControlsCountAsTheirBytes", std::string(value + 1, '\x1b'), value,
     [] {
         std::string s;
         for (size_t i = 0; i < value; ++i) s += "\\e";
         return s + "...(201 bytes)";
     }()},
};

INSTANTIATE_TEST_SUITE_P(Texts, ShownText, ::testing::ValuesIn(shown_cases),
                         [](const ::testing::TestParamInfo<ShownCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Whatever the bytes, what is shown is one line that steers no terminal: no byte below 32,
// none from 127 to 159.
TEST(ShownTextOfEveryByte, NoControlByteIsLeft) {
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    // Adds the same controls, 128 to 159, as two-byte UTF-8 characters, which take a different
    // path from the raw bytes above.
    for (int b = 0x80; b < 0xA0; ++b) every += std::string("\xc2") + static_cast<char>(b);
    const std::string shown = pc::backend::shown_text(every + every, line);
    for (const char c : shown) {
        const auto byte = static_cast<uint8_t>(c);
        // Testing single bytes works because the input holds no valid UTF-8 letters; a letter such
        // as c4 9b is shown unchanged and its second byte would fall in this range.
        EXPECT_FALSE(byte < 32 || (byte >= 127 && byte < 160)) << "byte " << int{byte} << " in " << shown;
    }
    // Proves that the text was not cut before the last single byte value, 255.
    EXPECT_NE(shown.find("\\xff"), std::string::npos);
}

}  // namespace
