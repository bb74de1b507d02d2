/*
 * Checks the UTF-8 layer of a line on its own and then in a chain with telnet and the DEL
 * translation. The encoder turns PC bytes into UTF-8 and takes a byte only if its whole encoding
 * fits. The decoder keeps an unfinished or rejected sequence in Utf8Input, so one object must
 * follow one stream through its reads in order. Many tests rest on that state: a stream cut
 * anywhere must decode as it does whole. Chain at the end shows the order in which the layers run
 * each way.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "posix/codecs/line_options.h"
#include "posix/codecs/telnet_codec.h"
#include "posix/codecs/utf8_stream.h"

namespace {

using posix::Utf8Input;

std::span<const uint8_t> as_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The buffers are sized for the worst case, so `count` cuts off the unused tail. It must not
// exceed the vector's size.
std::string text(const std::vector<uint8_t>& v, size_t count) {
    return std::string(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(count));
}

std::string all_bytes() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    return all;
}

std::string encode(std::string_view in) {
    // With the longest encoding allowed for each byte the encoder has no reason to stop early, so
    // the helper expects the whole input to be taken.
    std::vector<uint8_t> out(in.size() * posix::utf8_longest_byte);
    size_t written = 0;
    EXPECT_EQ(posix::utf8_encode(as_bytes(in), out, written), in.size());
    return text(out, written);
}

// One read, with exactly the room the decoder is promised.
std::string decode(Utf8Input& input, std::string_view in) {
    std::vector<uint8_t> out(posix::utf8_decode_room(in.size()));
    const size_t count = posix::utf8_decode(input, as_bytes(in), out.data());
    EXPECT_LE(count, out.size());
    return text(out, count);
}

std::string decode_whole(std::string_view in) {
    // A fresh state for each text. A sequence still open at the end gives nothing, since no later
    // byte arrives to complete it or cut it short.
    Utf8Input input;
    return decode(input, in);
}

TEST(Utf8Encode, ControlsGoOutAsThemselves) {
    for (int b = 0; b < 256; ++b) {
        // Leaves 0 to 31 and 127. The glyph table has pictures for these bytes, but here they must
        // stay controls, or colour sequences and line ends would reach the terminal as symbols.
        if (b >= 0x20 && b != 0x7F) continue;
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(encode(byte), byte) << "byte " << b;
    }
    EXPECT_EQ(encode("\x1b[1;31mA\r\n\b \b\a"), "\x1b[1;31mA\r\n\b \b\a");
}

// Used in both directions, so a pair belongs here only if the PC text encodes to the UTF-8 and the
// UTF-8 decodes back to the same bytes.
struct GlyphCase {
    std::string pc;
    std::string utf8;
};

// Box drawing, shading and blocks, accented letters, Greek, and the non-breaking space.
const GlyphCase glyph_cases[] = {
    {"A ~", "A ~"},
    {"\xC4", "\xE2\x94\x80"},
    {"\xB3", "\xE2\x94\x82"},
    {"\xC9", "\xE2\x95\x94"},
    {"\xBB", "\xE2\x95\x97"},
    {"\xCD", "\xE2\x95\x90"},
    {"\xC5", "\xE2\x94\xBC"},
    {"\xDB", "\xE2\x96\x88"},
    {"\xB0", "\xE2\x96\x91"},
    {"\x80", "\xC3\x87"},
    {"\x81", "\xC3\xBC"},
    {"\x82", "\xC3\xA9"},
    {"\x9A", "\xC3\x9C"},
    {"\xA4", "\xC3\xB1"},
    {"\xE1", "\xC3\x9F"},
    {"\xE3", "\xCF\x80"},
    {"\x9E", "\xE2\x82\xA7"},
    {"\xFF", "\xC2\xA0"},
    {"\xC9\xCD\xBB"
     "Caf\x82",
     "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"
     "Caf\xC3\xA9"},
};

TEST(Utf8Encode, Glyphs) {
    for (const GlyphCase& c : glyph_cases) EXPECT_EQ(encode(c.pc), c.utf8) << c.utf8;
}

// Which is why the telnet doubling of 0xFF can come after the UTF-8 encoding.
TEST(Utf8Encode, NoByteEncodesToMoreThanThreeOrTo0xFF) {
    for (int b = 0; b < 256; ++b) {
        const std::string out = encode(std::string(1, static_cast<char>(b)));
        // At least one byte has to come out, so no PC byte vanishes on its way to the terminal.
        EXPECT_GE(out.size(), 1u) << "byte " << b;
        EXPECT_LE(out.size(), posix::utf8_longest_byte) << "byte " << b;
        EXPECT_EQ(out.find('\xFF'), std::string::npos) << "byte " << b;
    }
}

TEST(Utf8Encode, TakesOnlyWhatFitsWhole) {
    const struct {
        std::string in;
        size_t room;
        size_t taken;
        std::string out;
    } cases[] = {
        {"\xC4", 2, 0, ""},
        {"\xC4", 3, 1, "\xE2\x94\x80"},
        {"a\xC4", 3, 1, "a"},
        {"\x82\x82", 3, 1, "\xC3\xA9"},
        {"\x82\x82", 4, 2, "\xC3\xA9\xC3\xA9"},
        {"\x1b[", 2, 2, "\x1b["},
        {"x", 0, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.room);
        // Starts at a wrong value so that the encoder must set it, even when it takes nothing. For
        // "a\xC4" with room 3, the 'a' leaves two bytes, the box line needs three, and so one byte
        // is taken and one written.
        size_t written = 99;
        EXPECT_EQ(posix::utf8_encode(as_bytes(c.in), out, written), c.taken) << c.room;
        EXPECT_EQ(text(out, written), c.out) << c.room;
    }
}

TEST(Utf8Decode, GlyphsBack) {
    for (const GlyphCase& c : glyph_cases) EXPECT_EQ(decode_whole(c.utf8), c.pc) << c.utf8;
}

TEST(Utf8Decode, AsciiAndControlsPass) {
    // Raw controls pass in this direction too, so PC byte 1 can come from a raw 0x01 as well as
    // from its picture U+263A.
    for (int b = 0; b < 0x80; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(decode_whole(byte), byte) << "byte " << b;
    }
}

// One '?' stands for a whole character without a glyph or for one bad sequence. After a bad
// sequence the continuation bytes that follow belong to it: ED A0 80 80 is a surrogate and gives
// "?". After a whole character they do not: E0 A0 80 is U+0800 and gives '?', and the next 80 is a
// stray with a '?' of its own. A byte that cuts a sequence short is not swallowed but decoded
// afresh.
TEST(Utf8Decode, Cases) {
    // The cases named "all continuations again" guard the narrower range that E0 and ED set for
    // their second byte. E0 wants A0 or above and ED 9F or below, so if the limit outlived the cut
    // by 'A', the 87 in C3 87 or the A9 in C3 A9 would be refused.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"pictures of the control range", "\xE2\x98\xBA\xE2\x8C\x82", "\x01\x7F"},
        {"euro sign: no glyph", "5\xE2\x82\xAC", "5?"},
        {"CJK: no glyph", "\xE4\xB8\xAD!", "?!"},
        {"emoji: no glyph", "\xF0\x9F\x98\x80!", "?!"},
        {"C1 control: no glyph", "\xC2\x85", "?"},
        {"overlong, 2 bytes",
         "\xC0\xAF"
         "A",
         "?A"},
        {"overlong C1 lead",
         "\xC1\xBF"
         "A",
         "?A"},
        {"overlong, 3 bytes",
         "\xE0\x80\xAF"
         "A",
         "?A"},
        {"overlong, 3 bytes at the edge",
         "\xE0\x9F\xBF"
         "A",
         "?A"},
        {"smallest 3-byte is whole", "\xE0\xA0\x80\x80", "??"},
        {"overlong, 4 bytes",
         "\xF0\x8F\xBF\xBF"
         "A",
         "?A"},
        {"smallest 4-byte is whole", "\xF0\x90\x80\x80\x80", "??"},
        {"overlong ASCII, 3 bytes", "\xE0\x81\x81", "?"},
        {"overlong box line, 4 bytes", "\xF0\x82\x94\x80", "?"},
        {"overlong ASCII, 4 bytes",
         "\xF0\x80\x81\x81"
         "A",
         "?A"},
        {"overlong, 4 bytes, is one sequence", "\xF0\x8F\xBF\xBF\x80", "?"},
        {"surrogate",
         "\xED\xA0\x80"
         "A",
         "?A"},
        {"surrogate is one sequence", "\xED\xA0\x80\x80", "?"},
        {"last surrogate",
         "\xED\xBF\xBF"
         "A",
         "?A"},
        {"below the surrogates is whole", "\xED\x9F\xBF\x80", "??"},
        {"beyond U+10FFFF",
         "\xF4\x90\x80\x80"
         "A",
         "?A"},
        {"U+10FFFF is whole", "\xF4\x8F\xBF\xBF\x80", "??"},
        {"beyond U+10FFFF is one sequence", "\xF4\x90\x80\x80\x80", "?"},
        {"after a bad E0 sequence, all continuations again",
         "\xE0"
         "A\xC3\x87",
         "?A\x80"},
        {"after a bad ED sequence, all continuations again",
         "\xED"
         "A\xC3\xA9",
         "?A\x82"},
        {"lead F5",
         "\xF5\x80\x80\x80"
         "A",
         "?A"},
        {"five-byte form",
         "\xF8\x88\x80\x80\x80"
         "A",
         "?A"},
        {"two bad leads, one each", "\xFF\xFE", "??"},
        {"stray continuation bytes",
         "\x80\x80\x80"
         "A",
         "?A"},
        {"stray continuation, then a character", "\xBF\xC3\xA9", "?\x82"},
        {"cut short by ASCII",
         "\xE2\x94"
         "A",
         "?A"},
        {"cut short by a lead", "\xE2\x94\xE2\x94\x82", "?\xB3"},
        {"cut short by CR", "\xC3\r", "?\r"},
        {"cut short by ESC", "\xF0\x9F\x98\x1b[A", "?\x1b[A"},
        {"between text",
         "a\xC3\xA9"
         "b",
         "a\x82"
         "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_whole(c.in), c.out) << c.name;
}

TEST(Utf8Decode, ASequenceSplitBetweenReadsDecodesOnceComplete) {
    const struct {
        std::vector<std::string> reads;
        std::vector<std::string> outs;
    } cases[] = {
        {{"\xE2", "\x94", "\x80"}, {"", "", "\xC4"}},
        {{"a\xC3",
          "\xA9"
          "b"},
         {"a",
          "\x82"
          "b"}},
        {{"\xF0\x9F", "\x98", "\x80"}, {"", "", "?"}},
        // The first byte of a read may give two: the '?' of what the last read left open.
        {{"\xC3", "A"}, {"", "?A"}},
        {{"\xE0", "\x80",
          "\x80"
          "A"},
         {"", "?", "A"}},
        {{"\xFF", "\x80\x80", "x"}, {"?", "", "x"}},
    };
    for (const auto& c : cases) {
        // One state for all the reads of a case. In E0, 80, 80 the second byte already shows the
        // sequence to be bad and gives the '?', and the third is swallowed in the next read
        // without another. The same holds for the two 80 bytes after FF.
        Utf8Input input;
        for (size_t i = 0; i < c.reads.size(); ++i) EXPECT_EQ(decode(input, c.reads[i]), c.outs[i]) << "read " << i;
    }
}

TEST(Utf8Decode, SplitAnywhereDecodesAsWhole) {
    const std::string streams[] = {
        "a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80\r\n\xE2\x82\xAC\xC0\xAF\xE2\x94"
        "b\xED\xA0\x80\x80\xFF\xC2\xA0",
        "\x80\xBF\xE0\xA0\x80\x80\xF4\x8F\xBF\xBF\xF4\x90\x80\x80\x1b[0m\xC3",
    };
    for (const std::string& stream : streams) {
        const std::string whole = decode_whole(stream);
        for (size_t i = 0; i <= stream.size(); ++i) {
            // Starting at i makes the middle piece empty once for each i, and i = 0 or j = size
            // empties an outer one, so reads of no bytes must leave the state alone.
            for (size_t j = i; j <= stream.size(); ++j) {
                Utf8Input input;
                std::string got = decode(input, stream.substr(0, i));
                got += decode(input, stream.substr(i, j - i));
                got += decode(input, stream.substr(j));
                ASSERT_EQ(got, whole) << "cut at " << i << " and " << j;
            }
        }
        Utf8Input input;
        std::string one_by_one;
        // The hardest split: each read has the room for one input byte, yet may have to give the
        // '?' of an open sequence and its own byte.
        for (char c : stream) one_by_one += decode(input, std::string(1, c));
        EXPECT_EQ(one_by_one, whole);
    }
}

TEST(Utf8Stream, EveryPcByteComesBack) {
    const std::string all = all_bytes();
    const std::string sent = encode(all);
    // Byte 0 comes back as 0 here, unlike through the glyph table, because the encoder sends
    // controls as themselves and not as the space or picture they show.
    EXPECT_EQ(decode_whole(sent), all);
    Utf8Input input;
    std::string one_by_one;
    for (char c : sent) one_by_one += decode(input, std::string(1, c));
    EXPECT_EQ(one_by_one, all);
}

TEST(LineOptions, DelAsBackspace) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(posix::del_as_backspace(byte), b == 0x7F ? 0x08 : byte) << "byte " << b;
    }
}

// The chain a line runs its bytes through, in the documented order.
struct Chain {
    // Decides which layers run; the other members hold what must last between reads.
    posix::LineOptions options;
    posix::TelnetSession telnet;
    Utf8Input utf8;
    // Collects telnet's answers over all calls to receive(), for the test to compare at the end.
    std::string replies;

    std::string receive(std::string_view raw) {
        std::string bytes(raw);
        if (options.telnet) {
            // Removing the framing cannot lengthen the data, so the input's size is room enough.
            std::vector<uint8_t> out(bytes.size());
            bytes = text(out, posix::telnet_decode(telnet, as_bytes(bytes), out.data(), replies));
        }
        if (options.charset == posix::Charset::utf8) bytes = decode(utf8, bytes);
        if (options.delbs)
            for (char& c : bytes) c = static_cast<char>(posix::del_as_backspace(static_cast<uint8_t>(c)));
        return bytes;
    }

    // The reverse order of receive(). PC byte FF becomes C2 A0 in UTF-8 and needs no doubling;
    // with the PC set it stays FF and telnet sends FF FF.
    std::string send(std::string_view pc) {
        std::string bytes(pc);
        if (options.charset == posix::Charset::utf8) bytes = encode(bytes);
        if (options.telnet) {
            // Twice the size covers a text made up of FF bytes.
            std::vector<uint8_t> out(bytes.size() * 2);
            size_t written = 0;
            EXPECT_EQ(posix::telnet_encode(as_bytes(bytes), out, written), bytes.size());
            bytes = text(out, written);
        }
        return bytes;
    }
};

// A line's options from the three this chain has.
constexpr posix::LineOptions chain_options(bool telnet, bool utf8, bool delbs) {
    // clearhome keeps its default, which has no effect here because Chain does not read it.
    return {.telnet = telnet, .charset = utf8 ? posix::Charset::utf8 : posix::Charset::cp437, .delbs = delbs};
}

TEST(LineOptions, TheChainInBothDirections) {
    // A UTF-8 telnet client: an accented letter, DEL for Backspace, Enter as CR LF, a
    // negotiation, a box line split between two reads.
    const std::string reads[] = {"h\xC3\xA9\x7F\r", "\n\xFF\xFD\x18\xE2\x94", "\x80"};
    const std::string door_output = "\xC9\xCD\xBB\xFF\r\n";
    const struct {
        posix::LineOptions options;
        std::string received;
        // FF FD 18 asks for option 24, and FF FC 18 refuses it. Without telnet there is no reply,
        // and the three bytes pass on as data.
        std::string replies;
        std::string sent;
    } cases[] = {
        {chain_options(true, true, true), "h\x82\b\r\xC4", "\xFF\xFC\x18",
         "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xC2\xA0\r\n"},
        {chain_options(true, true, false), "h\x82\x7F\r\xC4", "\xFF\xFC\x18",
         "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xC2\xA0\r\n"},
        {chain_options(true, false, false), "h\xC3\xA9\x7F\r\xE2\x94\x80", "\xFF\xFC\x18", "\xC9\xCD\xBB\xFF\xFF\r\n"},
        {chain_options(false, true, true), "h\x82\b\r\n??\x18\xC4", "",
         "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xC2\xA0\r\n"},
        {chain_options(false, false, true), "h\xC3\xA9\b\r\n\xFF\xFD\x18\xE2\x94\x80", "", door_output},
        {chain_options(false, false, false), "h\xC3\xA9\x7F\r\n\xFF\xFD\x18\xE2\x94\x80", "", door_output},
    };
    // In the first case telnet drops the LF although its CR came in the read before, removes the
    // negotiation, and leaves E2 94 waiting in the UTF-8 state until 80 completes it as C4.
    // Without telnet the CR LF stays as it is.
    for (const auto& c : cases) {
        // Each case gets new telnet and UTF-8 states, so nothing left open by one set of options
        // reaches the next.
        Chain chain{c.options, {}, {}, {}};
        std::string received;
        for (const std::string& read : reads) received += chain.receive(read);
        const std::string name = std::string(c.options.telnet ? "telnet " : "") +
                                 (c.options.charset == posix::Charset::utf8 ? "utf8 " : "") +
                                 (c.options.delbs ? "delbs" : "");
        EXPECT_EQ(received, c.received) << name;
        EXPECT_EQ(chain.replies, c.replies) << name;
        EXPECT_EQ(chain.send(door_output), c.sent) << name;
    }
}

}  // namespace
