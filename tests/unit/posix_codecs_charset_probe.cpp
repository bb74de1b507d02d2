/*
 * Feeds canned terminal replies to a CharsetProbe and checks its verdict, the bytes passed on as
 * typed and the sequence that erases its traces. The probe compares three cursor reports: the same
 * row with the column one further each time means UTF-8, other movements or missing answers mean
 * code page 437. Bytes that are no part of a report go to the typed queue in their order. A table
 * drives take, then give_up if time ran out, then clean_up once there is a verdict.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "posix/codecs/charset_probe.h"
#include "tests/support/case_names.h"

namespace {

using posix::CharsetProbe;
using posix::ProbeVerdict;

// The span only views the string's bytes, so the string must outlive its use; a temporary lasts
// until the end of the call it is passed to.
std::span<const uint8_t> span_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads the queue as one contiguous run of size() bytes starting at front().
std::string text_of(const posix::ByteQueue& queue) {
    return std::string(reinterpret_cast<const char*>(queue.front()), queue.size());
}

struct ProbeCase {
    const char* what;
    std::vector<std::string> reads;  // what the caller's terminal sent, one read each
    bool time_is_up;                 // the answers' time ran out after the reads
    // Stays waiting only while fewer than three reports have come and time is not up.
    ProbeVerdict verdict;
    std::string typed;     // what goes on to the door
    std::string clean_up;  // what takes the probe's traces away
};

// The reports come before the box line, between it and the cent sign, and after both.
const ProbeCase probe_cases[] = {
    {"UTF-8: one column each", {"\x1b[3;7R\x1b[3;8R\x1b[3;9R"}, false, ProbeVerdict::utf8, "", "\x1b[3;7H\x1b[K"},
    {"UTF-8 drawing ambiguous characters wide: two, then one",
     {"\x1b[3;7R\x1b[3;9R\x1b[3;10R"},
     false,
     ProbeVerdict::cp437,
     "",
     "\x1b[3;7H\x1b[K"},
    {"code page 437: three glyphs, then two",
     {"\x1b[3;7R\x1b[3;10R\x1b[3;12R"},
     false,
     ProbeVerdict::cp437,
     "",
     "\x1b[3;7H\x1b[K"},
    {"Latin-1: one glyph and two C1 controls, then two glyphs",
     {"\x1b[3;7R\x1b[3;8R\x1b[3;10R"},
     false,
     ProbeVerdict::cp437,
     "",
     "\x1b[3;7H\x1b[K"},
    {"a wrap to the next row is no UTF-8",
     {"\x1b[1;79R\x1b[1;80R\x1b[2;1R"},
     false,
     ProbeVerdict::cp437,
     "",
     "\x1b[1;79H\x1b[K"},
    {"a column back is no UTF-8", {"\x1b[3;7R\x1b[3;6R\x1b[3;7R"}, false, ProbeVerdict::cp437, "", "\x1b[3;7H\x1b[K"},
    {"reports split between reads",
     {"\x1b", "[", "12;", "4", "0R\x1b[1", "2;41", "R\x1b[12;", "42R"},
     false,
     ProbeVerdict::utf8,
     "",
     "\x1b[12;40H\x1b[K"},
    {"keys between and around the answers",
     {"a\x1b[3;7Rb\r", "\x1b[3;8Rc", "\x1b[3;9Rd"},
     false,
     ProbeVerdict::utf8,
     "ab\rcd",
     "\x1b[3;7H\x1b[K"},
    {"an arrow key and a lone ESC before the answers",
     {"\x1b[A\x1b\x1b[3;7R\x1b[3;8R\x1b[3;9R"},
     false,
     ProbeVerdict::utf8,
     "\x1b[A\x1b",
     "\x1b[3;7H\x1b[K"},
    {"what follows the verdict, a report too, is typed",
     {"\x1b[3;7R\x1b[3;8R\x1b[3;9Rz\x1b[1;1R"},
     false,
     ProbeVerdict::utf8,
     "z\x1b[1;1R",
     "\x1b[3;7H\x1b[K"},
    {"no answer", {}, true, ProbeVerdict::cp437, "", "\r\x1b[K"},
    {"no answer but keys, an unended sequence last",
     {"x\x7F\x1b["},
     true,
     ProbeVerdict::cp437,
     "x\x7F\x1b[",
     "\r\x1b[K"},
    {"one answer only", {"\x1b[3;7R"}, true, ProbeVerdict::cp437, "", "\x1b[3;7H\x1b[K"},
    {"two answers only, as UTF-8 would give them",
     {"\x1b[3;7R\x1b[3;8R"},
     true,
     ProbeVerdict::cp437,
     "",
     "\x1b[3;7H\x1b[K"},
    {"no answer yet", {"q\x1b[3;7"}, false, ProbeVerdict::waiting, "q", ""},
    {"the last answer not yet", {"\x1b[3;7R\x1b[3;8R"}, false, ProbeVerdict::waiting, "", ""},
    {"garbage: no column", {"\x1b[3;R"}, true, ProbeVerdict::cp437, "\x1b[3;R", "\r\x1b[K"},
    {"garbage: no row", {"\x1b[;7R"}, true, ProbeVerdict::cp437, "\x1b[;7R", "\r\x1b[K"},
    {"garbage: one number", {"\x1b[37R"}, true, ProbeVerdict::cp437, "\x1b[37R", "\r\x1b[K"},
    {"garbage: another final", {"\x1b[3;7H"}, true, ProbeVerdict::cp437, "\x1b[3;7H", "\r\x1b[K"},
    {"garbage: five digits", {"\x1b[12345;1R"}, true, ProbeVerdict::cp437, "\x1b[12345;1R", "\r\x1b[K"},
    {"garbage: no bracket", {"\x1bO3;7R"}, true, ProbeVerdict::cp437, "\x1bO3;7R", "\r\x1b[K"},
    {"garbage, then the answers",
     {"\x1b[9;\x1b[3;7R\x1b[3;8R\x1b[3;9R"},
     false,
     ProbeVerdict::utf8,
     "\x1b[9;",
     "\x1b[3;7H\x1b[K"},
};

class CharsetProbeCases : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(CharsetProbeCases, VerdictTypedTextAndCleanUp) {
    const ProbeCase& c = GetParam();
    CharsetProbe probe;
    posix::ByteQueue typed(64);
    // One probe takes all the reads, since a report may be split across them: "12;", "4" and "0R"
    // together give column 40.
    for (const std::string& read : c.reads) charset_probe_take(probe, span_of(read), typed);
    // Giving up also releases a sequence held back as a possible report: the "\x1b[" after "x\x7F"
    // then counts as typed, whereas a probe still waiting keeps its "\x1b[3;7" to itself.
    if (c.time_is_up) charset_probe_give_up(probe, typed);
    EXPECT_EQ(probe.verdict, c.verdict);
    EXPECT_EQ(text_of(typed), c.typed);
    std::string clean_up;
    // A waiting probe is not asked to clean up, so its cases expect an empty string. Otherwise the
    // cursor returns to the first reported position, or to the line's start if no report came, and
    // the rest of the line is erased.
    if (probe.verdict != ProbeVerdict::waiting) charset_probe_clean_up(probe, clean_up);
    EXPECT_EQ(clean_up, c.clean_up);
}

INSTANTIATE_TEST_SUITE_P(Answers, CharsetProbeCases, ::testing::ValuesIn(probe_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

TEST(CharsetProbe, TheQuestionIsThreeReportsAroundUtf8BoxLineAndCentSign) {
    // The box line is three bytes and the cent sign two. From column 7, a terminal drawing one
    // glyph per byte reports 7, 10, 12, while one decoding UTF-8 with narrow glyphs reports 7, 8,
    // 9.
    EXPECT_EQ(std::string(posix::charset_probe_query), "\x1b[6n\xE2\x94\x80\x1b[6n\xC2\xA2\x1b[6n");
}

// Time running out after the verdict changes nothing.
TEST(CharsetProbe, GivingUpAfterTheVerdictKeepsIt) {
    CharsetProbe probe;
    posix::ByteQueue typed(64);
    charset_probe_take(probe, span_of("\x1b[5;1R\x1b[5;2R\x1b[5;3R"), typed);
    // The third report has already settled the verdict; with only two, this call would have made
    // it cp437.
    charset_probe_give_up(probe, typed);
    EXPECT_EQ(probe.verdict, ProbeVerdict::utf8);
    EXPECT_TRUE(typed.empty());
}

}  // namespace
