/*
 * Checks the conversions from host input to BIOS key words, which hold a scan code in the high
 * byte and a character in the low byte. Input comes by four routes: curses key codes, Unicode
 * characters, terminal escape sequences and the bytes of a key file. Apart from key_word_for_byte,
 * which has an answer for every byte, the functions return false when they have no key to give.
 * The fallback sequence table is checked through the curses route, so the two have to agree.
 */
#include <gtest/gtest.h>

#include <curses.h>

#include <set>
#include <string>
#include <vector>

#include "posix/codecs/key_tables.h"
#include "posix/console/curses_keys.h"

namespace {

struct CodeCase {
    int code;
    uint16_t key_word;
};

// Curses numbers function keys straight on through the modifiers, twelve to a block: KEY_F(22) is
// 12 + 10, Shift-F10, hence 0x5D00. Shifted editing keys lose their Shift, so KEY_SLEFT gives the
// same word as KEY_LEFT.
TEST(KeyDecoder, CursesKeysGiveBiosKeyWords) {
    const CodeCase cases[] = {
        {KEY_F(1), 0x3B00},      {KEY_F(2), 0x3C00},  {KEY_F(7), 0x4100},   {KEY_F(8), 0x4200},  {KEY_F(10), 0x4400},
        {KEY_F(11), 0x8500},     {KEY_F(12), 0x8600}, {KEY_F(13), 0x5400},  {KEY_F(22), 0x5D00}, {KEY_F(23), 0x8700},
        {KEY_F(24), 0x8800},                                                // Shift
        {KEY_F(25), 0x5E00},     {KEY_F(34), 0x6700}, {KEY_F(36), 0x8A00},  // Ctrl
        {KEY_F(49), 0x6800},     {KEY_F(58), 0x7100}, {KEY_F(60), 0x8C00},  // Alt
        {KEY_UP, 0x4800},        {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},   {KEY_RIGHT, 0x4D00}, {KEY_HOME, 0x4700},
        {KEY_END, 0x4F00},       {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},  {KEY_IC, 0x5200},    {KEY_DC, 0x5300},
        {KEY_BACKSPACE, 0x0E08}, {KEY_ENTER, 0x1C0D}, {KEY_BTAB, 0x0F00},   {KEY_A1, 0x4700},    {KEY_B2, 0x4C00},
        {KEY_C3, 0x5100},        {KEY_FIND, 0x4700},  {KEY_SELECT, 0x4F00}, {KEY_SLEFT, 0x4B00}, {KEY_SDC, 0x5300},
    };
    for (const CodeCase& c : cases) {
        // No row expects 0xFFFF, so a call that returns true without writing the word is caught.
        uint16_t word = 0xFFFF;
        ASSERT_TRUE(posix::key_word_for_curses_key(c.code, word)) << "curses key " << c.code;
        EXPECT_EQ(word, c.key_word) << "curses key " << c.code;
    }
}

// F37 and F48 bound the block between the Ctrl and Alt ones, which has no key words. Mouse and
// resize codes are events, not keys.
TEST(KeyDecoder, KeysThePcLacksAreDropped) {
    for (int code : {KEY_F(0), KEY_F(37), KEY_F(48), KEY_F(61), KEY_MOUSE, KEY_RESIZE, KEY_PRINT, 0x7FFF}) {
        uint16_t word = 0;
        EXPECT_FALSE(posix::key_word_for_curses_key(code, word)) << "curses key " << code;
    }
}

// Both characters of a key share its scan code: 'a' is 0x1E61 and 'A' 0x1E41. Characters beyond
// ASCII become their code page 437 byte, mostly with scan code 0, as U+00E9 gives 0x0082. U+263A
// lands on byte 1 and so equals Ctrl-A, 0x1E01.
TEST(KeyDecoder, CharactersCarryTheScanCodeOfTheirKey) {
    const struct {
        char32_t character;
        uint16_t key_word;
    } cases[] = {
        {U'a', 0x1E61},      {U'A', 0x1E41},      {U'q', 0x1071},      {U'Q', 0x1051}, {U'z', 0x2C7A},
        {U'm', 0x326D},      {U'1', 0x0231},      {U'!', 0x0221},      {U'0', 0x0B30}, {U')', 0x0B29},
        {U' ', 0x3920},      {U'-', 0x0C2D},      {U'=', 0x0D3D},      {U'[', 0x1A5B}, {U'}', 0x1B7D},
        {U';', 0x273B},      {U'"', 0x2822},      {U'`', 0x2960},      {U'~', 0x297E}, {U'\\', 0x2B5C},
        {U',', 0x332C},      {U'>', 0x343E},      {U'/', 0x352F},      {U'?', 0x353F}, {13, 0x1C0D},
        {27, 0x011B},        {9, 0x0F09},         {8, 0x0E08},         {127, 0x0E08},  {1, 0x1E01},
        {3, 0x2E03},         {14, 0x310E},        {26, 0x2C1A},        {0, 0x0300},    {U'\u00E9', 0x0082},
        {U'\u2591', 0x00B0}, {U'\u00A0', 0x00FF}, {U'\u263A', 0x1E01},
    };
    for (const auto& c : cases) {
        uint16_t word = 0xFFFF;
        ASSERT_TRUE(posix::key_word_for_character(c.character, word)) << static_cast<uint32_t>(c.character);
        EXPECT_EQ(word, c.key_word) << static_cast<uint32_t>(c.character);
    }
    // These have no place in code page 437, so there is no byte to put in the word.
    for (char32_t c : {U'\u20AC', U'\u4E2D', U'\u0080'}) {
        uint16_t word = 0;
        EXPECT_FALSE(posix::key_word_for_character(c, word)) << static_cast<uint32_t>(c);
    }
}

TEST(KeyDecoder, EveryByteKeepsItsCharacter) {
    for (int b = 0; b < 256; ++b) {
        const uint16_t word = posix::key_word_for_byte(static_cast<uint8_t>(b));
        EXPECT_EQ(word & 0xFF, b);
        if (b < 128) {
            EXPECT_NE(word >> 8, 0) << "ASCII " << b << " has a key";
        } else {
            EXPECT_EQ(word >> 8, 0) << "byte " << b;
        }
    }
    EXPECT_EQ(posix::key_word_for_byte(127), 0x0E7F);  // Ctrl-Backspace, as typed in a key file
    for (char c = 'a'; c <= 'z'; ++c) {
        const int scan = posix::key_word_for_byte(static_cast<uint8_t>(c)) >> 8;
        // Subtracting 32 gives the capital letter, which is on the same key.
        EXPECT_EQ(posix::key_word_for_byte(static_cast<uint8_t>(c - 32)) >> 8, scan) << c;
        if (c != 'h' && c != 'i' && c != 'm') {  // Ctrl-H, -I and -M are Backspace, Tab and Enter
            // Subtracting 96 gives the control character, 'a' to 1 and 'z' to 26. For 'm' that is
            // 13, which has Enter's scan code 0x1C, not the 0x32 of M.
            EXPECT_EQ(posix::key_word_for_byte(static_cast<uint8_t>(c - 96)) >> 8, scan) << c;
        }
    }
}

// Terminals disagree on these keys, so several sequences lead to one word: Home arrives as [H, [1~
// or [7~ after the escape.
TEST(KeyDecoder, EscapeSequencesOfCommonTerminals) {
    const struct {
        std::string sequence;
        uint16_t key_word;
    } cases[] = {
        {"\x1bOP", 0x3B00},   {"\x1bOQ", 0x3C00},   {"\x1bOS", 0x3E00},   {"\x1b[11~", 0x3B00}, {"\x1b[14~", 0x3E00},
        {"\x1b[[A", 0x3B00},  {"\x1b[[E", 0x3F00},  {"\x1b[15~", 0x3F00}, {"\x1b[17~", 0x4000}, {"\x1b[18~", 0x4100},
        {"\x1b[19~", 0x4200}, {"\x1b[20~", 0x4300}, {"\x1b[21~", 0x4400}, {"\x1b[23~", 0x8500}, {"\x1b[24~", 0x8600},
        {"\x1b[A", 0x4800},   {"\x1bOB", 0x5000},   {"\x1b[C", 0x4D00},   {"\x1bOD", 0x4B00},   {"\x1b[H", 0x4700},
        {"\x1b[1~", 0x4700},  {"\x1b[7~", 0x4700},  {"\x1bOF", 0x4F00},   {"\x1b[4~", 0x4F00},  {"\x1b[8~", 0x4F00},
        {"\x1b[2~", 0x5200},  {"\x1b[3~", 0x5300},  {"\x1b[5~", 0x4900},  {"\x1b[6~", 0x5100},  {"\x1b[Z", 0x0F00},
    };
    for (const auto& c : cases) {
        uint16_t word = 0;
        // The message leaves out the escape byte, so a failure does not send a live sequence to
        // the terminal.
        ASSERT_TRUE(posix::key_word_for_sequence(c.sequence, word)) << c.sequence.substr(1);
        EXPECT_EQ(word, c.key_word) << c.sequence.substr(1);
    }
    uint16_t word = 0;
    EXPECT_FALSE(posix::key_word_for_sequence("\x1b[99~", word));
    // A lone escape is not a sequence; as a character it is the Esc key, 0x011B.
    EXPECT_FALSE(posix::key_word_for_sequence("\x1b", word));
}

// Each bound sequence is an escape sequence of an extended key the PC has, bound once.
TEST(KeyDecoder, FallbackTableIsConsistent) {
    std::set<std::string_view> seen;
    for (const posix::KeySequence& k : posix::fallback_key_sequences()) {
        ASSERT_GE(k.sequence.size(), 3u);
        EXPECT_EQ(k.sequence[0], '\x1b');
        // insert reports false for a sequence already in the set, which is how a double binding
        // shows.
        EXPECT_TRUE(seen.insert(k.sequence).second) << k.sequence.substr(1);
        uint16_t word = 0;
        EXPECT_TRUE(posix::key_word_for_curses_key(k.curses_key, word)) << k.sequence.substr(1);
        // Extended keys carry no character, so a binding to a key such as Enter, 0x1C0D, would
        // fail here.
        EXPECT_EQ(word & 0xFF, 0) << "an extended key: " << k.sequence.substr(1);
    }
}

TEST(KeyDecoder, KeyFileBytes) {
    // Built from a list because a string literal would end at the first zero byte.
    const std::string bytes{'q', '\0', 59, 'A', '\r', '\0', 72, '\0', '\0', '\x80'};
    // Ten bytes make seven keys, since a zero byte joins with the next one as its scan code: 0, 59
    // gives 0x3B00 and 0, 0 gives 0x0000. The last byte then stands alone as 0x0080.
    const uint16_t expected[] = {0x1071, 0x3B00, 0x1E41, 0x1C0D, 0x4800, 0x0000, 0x0080};
    posix::KeyFileDecoder decoder;
    std::vector<uint16_t> keys;
    for (char c : bytes) {
        uint16_t word = 0xFFFF;
        if (posix::key_file_byte(decoder, static_cast<uint8_t>(c), word)) keys.push_back(word);
    }
    EXPECT_EQ(keys, std::vector<uint16_t>(std::begin(expected), std::end(expected)));
    // The decoder carries a pending zero from call to call; here the last pair was completed, so
    // none is left.
    EXPECT_FALSE(decoder.after_zero);
}

}  // namespace
