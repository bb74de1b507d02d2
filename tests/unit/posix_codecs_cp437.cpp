/*
 * Checks the mapping between PC bytes and Unicode in both directions. The glyph table is sampled
 * against fixed code points, then walked over the whole byte range to show that cp437_byte undoes
 * cp437_glyph, and the UTF-8 writer is tried at its length borders. The last test joins the
 * pieces: cp437_to_utf8 writes a text and the stream decoder behind pc_bytes_of reads it back.
 * Byte 0 is the exception, since it shows as a space and comes back as 32.
 */
#include <gtest/gtest.h>

#include <string>

#include "posix/codecs/cp437.h"
#include "tests/unit/posix_codecs_pc_text.h"

namespace {

struct GlyphCase {
    int byte;
    char32_t glyph;
};

TEST(Cp437, GlyphsOfTheTable) {
    const GlyphCase cases[] = {
        {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {3, U'\u2665'},   {6, U'\u2660'},   {7, U'\u2022'},
        {8, U'\u25D8'},   {10, U'\u25D9'},  {13, U'\u266A'},  {15, U'\u263C'},  {16, U'\u25BA'},  {19, U'\u203C'},
        {20, U'\u00B6'},  {21, U'\u00A7'},  {24, U'\u2191'},  {25, U'\u2193'},  {26, U'\u2192'},  {27, U'\u2190'},
        {28, U'\u221F'},  {29, U'\u2194'},  {30, U'\u25B2'},  {31, U'\u25BC'},  {32, U' '},       {48, U'0'},
        {65, U'A'},       {92, U'\\'},      {126, U'~'},      {127, U'\u2302'}, {128, U'\u00C7'}, {129, U'\u00FC'},
        {142, U'\u00C4'}, {155, U'\u00A2'}, {158, U'\u20A7'}, {159, U'\u0192'}, {168, U'\u00BF'}, {169, U'\u2310'},
        {176, U'\u2591'}, {178, U'\u2593'}, {179, U'\u2502'}, {186, U'\u2551'}, {191, U'\u2510'}, {192, U'\u2514'},
        {196, U'\u2500'}, {197, U'\u253C'}, {201, U'\u2554'}, {205, U'\u2550'}, {206, U'\u256C'}, {217, U'\u2518'},
        {218, U'\u250C'}, {219, U'\u2588'}, {220, U'\u2584'}, {223, U'\u2580'}, {224, U'\u03B1'}, {225, U'\u00DF'},
        {227, U'\u03C0'}, {230, U'\u00B5'}, {236, U'\u221E'}, {240, U'\u2261'}, {248, U'\u00B0'}, {249, U'\u2219'},
        {250, U'\u00B7'}, {251, U'\u221A'}, {252, U'\u207F'}, {253, U'\u00B2'}, {254, U'\u25A0'}, {255, U'\u00A0'},
    };
    for (const GlyphCase& c : cases)
        EXPECT_EQ(posix::cp437_glyph(static_cast<uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
}

// Whatever a cell holds, the terminal gets a printable character: no C0, DEL or C1 code.
TEST(Cp437, NoGlyphIsAControlCode) {
    for (int b = 0; b < 256; ++b) {
        const char32_t g = posix::cp437_glyph(static_cast<uint8_t>(b));
        EXPECT_GE(g, U' ') << "byte " << b;
        // U+00A0 lies just past the refused range, which lets the glyph of byte 255 through.
        EXPECT_FALSE(g >= 0x7F && g < 0xA0) << "byte " << b;
    }
}

TEST(Cp437, EveryByteRoundTrips) {
    // Starts at 1 because byte 0 gives U+0020, which maps back to 32 and would fail the
    // comparison. Byte 255 gives U+00A0 and not a plain space, so it does come back.
    for (int b = 1; b < 256; ++b) {
        uint8_t back = 0;
        ASSERT_TRUE(posix::cp437_byte(posix::cp437_glyph(static_cast<uint8_t>(b)), back)) << "byte " << b;
        EXPECT_EQ(back, b);
    }
    uint8_t space = 0;
    ASSERT_TRUE(posix::cp437_byte(U' ', space));
    EXPECT_EQ(space, 32);  // byte 0 shares the glyph, the space keeps it
}

TEST(Cp437, CharactersWithoutAGlyph) {
    // The three controls are refused although bytes 0, 10 and 127 exist, because the table shows
    // those bytes as a space, U+25D9 and U+2302.
    for (char32_t c : {U'\u20AC', U'\u4E2D', U'\u0000', U'\u000A', U'\u007F', U'\U0001F600'}) {
        uint8_t byte = 0;
        EXPECT_FALSE(posix::cp437_byte(c, byte)) << static_cast<uint32_t>(c);
    }
}

TEST(Cp437, Utf8Encoding) {
    const struct {
        char32_t code_point;
        std::string utf8;
    } cases[] = {
        {U'A', "A"},
        {U'\u00E9', "\xC3\xA9"},
        {U'\u07FF', "\xDF\xBF"},
        {U'\u0800', "\xE0\xA0\x80"},
        {U'\u2302', "\xE2\x8C\x82"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        // The text starts non-empty so that an overwrite in place of an append would show. U+07FF
        // is the last character of two bytes, U+0800 the first of three.
        std::string out = "x";
        posix::append_utf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.utf8) << static_cast<uint32_t>(c.code_point);
    }
}

TEST(Cp437, TextOfAllBytesAndBack) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const std::string text = posix::cp437_to_utf8(bytes);
    EXPECT_EQ(text.substr(0, 7), " \xE2\x98\xBA\xE2\x98\xBB");  // space, then the two faces
    std::string expected = bytes;
    expected[0] = ' ';
    EXPECT_EQ(test::pc_bytes_of(text), expected) << "the lines' decoder takes each glyph back";
}

}  // namespace
