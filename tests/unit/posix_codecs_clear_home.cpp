#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "posix/codecs/clear_home.h"

namespace {

using posix::ClearHome;

std::span<const uint8_t> as_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// One call with room for the worst, which must take every byte.
std::string filter(ClearHome& state, std::string_view in) {
    std::vector<uint8_t> out(in.size() * posix::clear_home_longest_byte);
    size_t written = 0;
    EXPECT_EQ(posix::clear_home_encode(state, as_bytes(in), out, written), in.size());
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
}

std::string filter(std::string_view in) {
    ClearHome state;
    return filter(state, in);
}

// A stream with clears at its start, its end, back to back, after a lone or doubled ESC,
// inside near misses, and sequences that must pass untouched.
const std::string stream =
    "\x1b[2J\x1b[1;1f\x1b[0;37;40mRECORD\x1b[2J\x1b[2J\x1b\x1b[2Jx\x1b[J\x1b[1J\x1b[0;2J\x1b[22J"
    "\x1b[2K\x1b[2\x1b[2J[2J\x1b"
    "2J\x1b[2j\xff\x1b[2J";

TEST(ClearHome, HomesAfterEveryClearAndPassesEverythingElse) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\x1b[2J", "\x1b[2J\x1b[H"},
        {"A\x1b[2JB", "A\x1b[2J\x1b[HB"},
        {"\x1b[2J\x1b[2J", "\x1b[2J\x1b[H\x1b[2J\x1b[H"},
        {"\x1b\x1b[2J", "\x1b\x1b[2J\x1b[H"},
        {"\x1b[\x1b[2J", "\x1b[\x1b[2J\x1b[H"},
        {"\x1b[2\x1b[2J", "\x1b[2\x1b[2J\x1b[H"},
        // Only the exact sequence: the others clear part of the screen, or not at all.
        {"\x1b[J", "\x1b[J"},
        {"\x1b[0J", "\x1b[0J"},
        {"\x1b[1J", "\x1b[1J"},
        {"\x1b[0;2J", "\x1b[0;2J"},
        {"\x1b[22J", "\x1b[22J"},
        {"\x1b[2K", "\x1b[2K"},
        {"\x1b[2j", "\x1b[2j"},
        {"[2J", "[2J"},
        {"\x1b"
         "2J",
         "\x1b"
         "2J"},
        {"\x1b[12;2f2J", "\x1b[12;2f2J"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(filter(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(ClearHome, NoOtherByteChanges) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(filter(all + all), all + all);
}

TEST(ClearHome, SplitAtEveryBoundaryIsTheWholeStream) {
    const std::string whole = filter(stream);
    size_t clears = 0;
    for (size_t at = whole.find("\x1b[2J\x1b[H"); at != std::string::npos; at = whole.find("\x1b[2J\x1b[H", at + 1))
        ++clears;
    ASSERT_EQ(clears, 6u);
    ASSERT_EQ(whole.size(), stream.size() + 3 * clears);
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        for (size_t second = cut; second <= stream.size(); ++second) {
            ClearHome state;
            std::string split = filter(state, std::string_view(stream).substr(0, cut));
            split += filter(state, std::string_view(stream).substr(cut, second - cut));
            split += filter(state, std::string_view(stream).substr(second));
            ASSERT_EQ(split, whole) << "cut at " << cut << " and " << second;
        }
    }
}

TEST(ClearHome, ByteByByteIsTheWholeStream) {
    ClearHome state;
    std::string out;
    for (const char c : stream) out += filter(state, std::string_view(&c, 1));
    EXPECT_EQ(out, filter(stream));
}

TEST(ClearHome, TakesOnlyWhatFitsWhole) {
    const std::string in = "ab\x1b[2Jc";
    const struct {
        size_t room;
        size_t taken;
        std::string out;
    } cases[] = {
        {0, 0, ""},
        {1, 1, "a"},
        {5, 5, "ab\x1b[2"},
        {6, 5, "ab\x1b[2"},  // the J needs room for the home after it as well
        {8, 5, "ab\x1b[2"},
        {9, 6, "ab\x1b[2J\x1b[H"},
        {10, 7, "ab\x1b[2J\x1b[Hc"},
        {64, 7, "ab\x1b[2J\x1b[Hc"},
    };
    for (const auto& c : cases) {
        ClearHome state;
        std::vector<uint8_t> out(c.room, 0);
        size_t written = 99;
        EXPECT_EQ(posix::clear_home_encode(state, as_bytes(in), out, written), c.taken) << "room " << c.room;
        ASSERT_EQ(written, c.out.size()) << "room " << c.room;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), c.out);
        // What was left over goes whole at the next call: the state held its place.
        const std::string rest = filter(state, std::string_view(in).substr(c.taken));
        EXPECT_EQ(c.out + rest, filter(in)) << "room " << c.room;
    }
}

}  // namespace
