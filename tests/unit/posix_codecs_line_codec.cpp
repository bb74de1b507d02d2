/*
 * Drives LineCodec, which carries bytes between a caller and a door through the layers its options
 * switch on. encode() works towards the caller and decode() from it, while what the codec itself
 * has to say, such as telnet offers and replies or the question about the character set, is
 * appended to to_caller. start() begins a connection and resets the layers. With no character set
 * given it also begins probing: decode() then holds back what is typed until the answers settle
 * the set or stop_probing() gives up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "posix/codecs/line_codec.h"
#include "tests/support/case_names.h"

namespace {

using posix::Charset;
using posix::LineCodec;
using posix::LineOptions;

// delbs and clearhome have to be switched off by name because they are on by default, as the tests
// of a default codec show.
constexpr LineOptions untranslated{.charset = Charset::cp437, .delbs = false, .clearhome = false};

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

std::span<const uint8_t> span_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Everything of `in` through the codec to the caller, in pieces of `room` bytes.
std::string encode_all(LineCodec& codec, const std::string& in, size_t room) {
    std::string out;
    // No progress means that the next byte's encoding does not fit in `room`. The loop then ends
    // with a short result instead of spinning. `room` must not exceed encode_chunk, the size of
    // the piece.
    for (size_t taken = 0; taken < in.size();) {
        uint8_t piece[LineCodec::encode_chunk];
        size_t written = 0;
        const size_t n = codec.encode(span_of(in).subspan(taken), std::span<uint8_t>(piece, room), written);
        if (n == 0) break;
        out.append(reinterpret_cast<const char*>(piece), written);
        taken += n;
    }
    return out;
}

std::string decode(LineCodec& codec, const std::string& in, std::string& to_caller) {
    // The extra byte is for a read whose first byte gives two: the '?' of a sequence left open by
    // the read before, and the byte itself.
    uint8_t out[LineCodec::decode_chunk + 1];
    const size_t n = codec.decode(span_of(in), out, to_caller);
    return std::string(reinterpret_cast<const char*>(out), n);
}

TEST(PosixLineCodec, UntranslatedBytesPassAsTheyAre) {
    LineCodec codec(untranslated);
    EXPECT_TRUE(codec.transparent());
    EXPECT_EQ(codec.longest_output_byte(), 1u);
    EXPECT_EQ(codec.input_reserve(), 0u);
    std::string to_caller;
    codec.start(to_caller);
    EXPECT_EQ(to_caller, "");
    // Holds what the layers would change: 0x7F for delbs, 0xFF for telnet and a clear for
    // clearhome.
    const std::string all = bytes({0, 0x7F, 0xFF, 0x1B, '[', '2', 'J'});
    EXPECT_EQ(encode_all(codec, all, 16), all);
    EXPECT_EQ(decode(codec, all, to_caller), all);
    EXPECT_EQ(to_caller, "");
}

TEST(PosixLineCodec, TelnetOffersAtTheStartAndAnswersWhileDecoding) {
    LineCodec codec(LineOptions{.telnet = true, .charset = Charset::cp437});
    std::string to_caller;
    codec.start(to_caller);
    // In telnet's terms 255 251 is IAC WILL and 255 253 is IAC DO. The codec offers echo (1),
    // suppress go-ahead (3) and binary (0), and asks for binary and suppress go-ahead in return.
    EXPECT_EQ(to_caller, bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3}));
    to_caller.clear();
    // A doubled 255 is one data byte, and the NUL after a CR is dropped, so six bytes come out as
    // four.
    EXPECT_EQ(decode(codec, bytes({'a', 255, 255, 13, 0, 'b'}), to_caller), bytes({'a', 255, 13, 'b'}));
    EXPECT_EQ(encode_all(codec, bytes({'x', 255}), 16), bytes({'x', 255, 255}));
}

TEST(PosixLineCodec, TheChainInOrderBothWays) {
    LineCodec codec(LineOptions{.telnet = true, .charset = Charset::utf8, .delbs = true, .clearhome = true});
    // The J that ends a clear grows to four bytes with the home after it, and UTF-8 may take three
    // for one byte. Telnet adds no factor, since UTF-8 output holds no 0xFF to double.
    EXPECT_EQ(codec.longest_output_byte(), 4u * 3u);
    EXPECT_EQ(codec.input_reserve(), 1u);
    std::string to_caller;
    codec.start(to_caller);
    to_caller.clear();
    // In: telnet framing off, UTF-8 to the PC byte, DEL as BS; a character split over two
    // reads comes whole.
    EXPECT_EQ(decode(codec, bytes({0xC3, 255, 255}), to_caller), "??");  // neither byte ends a character
    EXPECT_EQ(decode(codec, bytes({0xC3}), to_caller), "");
    // 0xA9 completes the 0xC3 held from the last read and gives U+00E9, PC byte 0x82. DEL then
    // becomes BS.
    EXPECT_EQ(decode(codec, bytes({0xA9, 0x7F}), to_caller), bytes({0x82, 0x08}));
    // Out: home after a clear, then UTF-8 (which needs no doubling of 0xFF).
    EXPECT_EQ(encode_all(codec, bytes({0x1B, '[', '2', 'J', 0x82}), 64),
              bytes({0x1B, '[', '2', 'J', 0x1B, '[', 'H', 0xC3, 0xA9}));
}

TEST(PosixLineCodec, AnEncodedByteGoesWholeOrNotAtAll) {
    LineCodec codec(LineOptions{.charset = Charset::utf8, .clearhome = false});
    size_t written = 0;
    uint8_t out[2];
    const std::string e_acute = bytes({0x82});
    // 0x82 encodes to 0xC3 0xA9. With room for one byte nothing is taken, so the caller must offer
    // the same byte again.
    EXPECT_EQ(codec.encode(span_of(e_acute), std::span<uint8_t>(out, 1), written), 0u);
    EXPECT_EQ(codec.encode(span_of(e_acute), std::span<uint8_t>(out, 2), written), 1u);
    EXPECT_EQ(written, 2u);
}

TEST(PosixLineCodec, ANewConnectionStartsEveryLayerAfresh) {
    LineCodec codec(LineOptions{.charset = Charset::utf8});
    std::string to_caller;
    EXPECT_EQ(decode(codec, bytes({0xC3}), to_caller), "");
    // Drops the 0xC3 left open above. If it were kept, the 'a' would come out as "?a".
    codec.start(to_caller);
    EXPECT_EQ(decode(codec, bytes({'a'}), to_caller), "a");
}

// Without a character set given, a connection starts by asking the caller's terminal;
// nothing is encoded until the answer, and keys typed meanwhile come with it.
TEST(PosixLineCodec, TheDefaultAsksTheTerminalAndTheAnswerDecides) {
    LineCodec codec;
    EXPECT_EQ(codec.input_reserve(), 1u);
    std::string to_caller;
    codec.start(to_caller);
    EXPECT_EQ(to_caller, posix::charset_probe_query);
    EXPECT_TRUE(codec.probing());
    to_caller.clear();
    // The keys around the first cursor report are held, so both outputs stay empty until the set
    // is known.
    EXPECT_EQ(decode(codec, "a\x1b[2;5Rb\x7F", to_caller), "");
    EXPECT_EQ(to_caller, "");
    EXPECT_EQ(decode(codec, "\x1b[2;6R", to_caller), "");
    // The columns 5, 6 and 7 step by one, which settles on UTF-8. The held keys come out first,
    // then what followed the last answer in the same read.
    EXPECT_EQ(decode(codec, "\x1b[2;7R\xC3\xA9", to_caller), "ab\b\x82");  // DEL is BS by default
    // The cursor goes back to the first reported position, row 2 column 5, and the line is cleared
    // from there.
    EXPECT_EQ(to_caller, "\x1b[2;5H\x1b[K");
    EXPECT_FALSE(codec.probing());
    EXPECT_EQ(decode(codec, "\xE2\x95\x94", to_caller), "\xC9");
    // Out: the cursor homed after a clear by default, the glyphs in UTF-8.
    EXPECT_EQ(encode_all(codec, "\x1b[2J\xC9", 64), "\x1b[2J\x1b[H\xE2\x95\x94");
}

TEST(PosixLineCodec, NoAnswerMeansThePcSet) {
    LineCodec codec(LineOptions{.telnet = true});
    std::string to_caller;
    codec.start(to_caller);
    // The question follows telnet's offer.
    EXPECT_EQ(to_caller, bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3}) +
                             std::string(posix::charset_probe_query));
    to_caller.clear();
    EXPECT_EQ(decode(codec, bytes({'q', 255, 253, 6, 0xC9, 0x1B, '['}), to_caller), "");
    EXPECT_EQ(to_caller, bytes({255, 252, 6}));  // telnet answers at once all the same
    to_caller.clear();
    uint8_t out[LineCodec::decode_chunk + 1];
    const size_t n = codec.stop_probing(out, to_caller);
    // The held bytes come out as PC bytes: 0xC9 unchanged, and the unfinished ESC [ that might
    // have begun an answer as ordinary input.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n), bytes({'q', 0xC9, 0x1B, '['}));
    // No position was reported, so the clean-up starts from the left margin.
    EXPECT_EQ(to_caller, "\r\x1b[K");
    EXPECT_FALSE(codec.probing());
    EXPECT_EQ(encode_all(codec, bytes({0xC9, 0xFF}), 64), bytes({0xC9, 0xFF, 0xFF}));
    EXPECT_EQ(codec.stop_probing(out, to_caller), 0u);  // once over, it stays over
}

TEST(PosixLineCodec, AGivenCharacterSetAsksNothing) {
    for (const Charset charset : {Charset::utf8, Charset::cp437}) {
        LineCodec codec(LineOptions{.charset = charset});
        std::string to_caller;
        codec.start(to_caller);
        EXPECT_EQ(to_caller, "");
        EXPECT_FALSE(codec.probing());
        // Without probing, a cursor report is ordinary input and must reach the door.
        EXPECT_EQ(decode(codec, "\x1b[1;1R", to_caller), "\x1b[1;1R");
    }
}

// What is typed while the terminal is asked waits in the codec up to one decode's worth
// (4 KiB); the rest is lost, as in an overrun, and the answer still counts.
struct TypedAhead {
    const char* what;
    bool telnet;
    std::vector<std::string> reads;  // what came from the caller, one decode each
    bool time_is_up;                 // the answers' time ran out after the reads
    std::string door_gets;           // every PC byte the decodes gave, in order
};

// Exactly as much as the codec holds, so one more key typed while asking is lost.
const std::string kept(LineCodec::decode_chunk, 'k');
const std::string utf8_answers = "\x1b[1;1R\x1b[1;2R\x1b[1;3R";

// Answers stepping 1, 2, 3 mean UTF-8 and 1, 4, 6 a PC terminal; neither may leak into door_gets.
// In the first overrun case 4000 keys and then the other 96 fill the 4096 bytes, so "lost" is
// dropped while the third answer in the same read still ends the probing.
const TypedAhead typed_ahead_cases[] = {
    {"keys before the answers", false, {"y5\r", utf8_answers}, false, "y5\r"},
    {"keys between the answers, split across reads",
     false,
     {"y", "\x1b[1;1", "R5", "\x1b[1;2R\x1b", "[1;3R\r"},
     false,
     "y5\r"},
    {"keys after the last answer, in its read and the next", false, {utf8_answers + "y", "5\r"}, false, "y5\r"},
    {"keys around the answers of a PC terminal", false, {"y\x1b[1;1R\x1b[1;4R", "5\x1b[1;6R\r"}, false, "y5\r"},
    {"keys and no answer", false, {"y5", "\r"}, true, "y5\r"},
    {"keys around a lone answer", false, {"y\x1b[1;1R5\r"}, true, "y5\r"},
    {"keys over telnet, its CR NUL a CR", true, {"y5\r", std::string("\0", 1), utf8_answers}, false, "y5\r"},
    {"4 KiB kept, the rest lost, and the answers still heard",
     false,
     {kept.substr(0, 4000), "\x1b[1;1R\x1b[1;2R" + kept.substr(4000), "lost\x1b[1;3R"},
     false,
     kept},
    {"4 KiB kept, and what comes after the answer goes on",
     false,
     {kept + "lost", utf8_answers, "y5\r"},
     false,
     kept + "y5\r"},
    {"4 KiB kept without an answer", false, {kept, "lost"}, true, kept},
};

class TypedAheadTest : public ::testing::TestWithParam<TypedAhead> {};

TEST_P(TypedAheadTest, KeysTypedWhileAskingReachTheDoorInOrderAndTheAnswersNever) {
    const TypedAhead& c = GetParam();
    LineCodec codec(LineOptions{.telnet = c.telnet, .charset = Charset::automatic, .delbs = false});
    std::string to_caller;
    codec.start(to_caller);
    std::string door_gets;
    for (const std::string& read : c.reads) door_gets += decode(codec, read, to_caller);
    if (c.time_is_up) {
        // The reads alone must not have settled the set, or stop_probing() would have nothing left
        // to release.
        EXPECT_TRUE(codec.probing());
        uint8_t out[LineCodec::decode_chunk + 1];
        door_gets.append(reinterpret_cast<const char*>(out), codec.stop_probing(out, to_caller));
    }
    EXPECT_FALSE(codec.probing());
    EXPECT_EQ(door_gets.size(), c.door_gets.size());
    // Compared as a bool so that a failure prints 64 characters and not two texts of 4 KiB.
    EXPECT_TRUE(door_gets == c.door_gets) << door_gets.substr(0, 64);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedAheadTest, ::testing::ValuesIn(typed_ahead_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

TEST(PosixLineCodec, EveryConnectionAsksAgain) {
    LineCodec codec;
    std::string to_caller;
    codec.start(to_caller);
    decode(codec, "\x1b[1;1R\x1b[1;2R\x1b[1;3R", to_caller);
    ASSERT_FALSE(codec.probing());
    to_caller.clear();
    // The set found for the last connection must not carry over, since the next caller may have
    // another terminal.
    codec.start(to_caller);
    EXPECT_TRUE(codec.probing());
    EXPECT_EQ(to_caller, posix::charset_probe_query);
}

}  // namespace
