#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "posix/codecs/line_codec.h"

namespace {

using posix::LineCodec;
using posix::LineOptions;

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
    uint8_t out[LineCodec::decode_chunk + 1];
    const size_t n = codec.decode(span_of(in), out, to_caller);
    return std::string(reinterpret_cast<const char*>(out), n);
}

TEST(PosixLineCodec, WithoutOptionsBytesPassAsTheyAre) {
    LineCodec codec;
    EXPECT_TRUE(codec.transparent());
    EXPECT_EQ(codec.longest_output_byte(), 1u);
    EXPECT_EQ(codec.input_reserve(), 0u);
    std::string to_caller;
    codec.start(to_caller);
    EXPECT_EQ(to_caller, "");
    const std::string all = bytes({0, 0x7F, 0xFF, 0x1B, '[', '2', 'J'});
    EXPECT_EQ(encode_all(codec, all, 16), all);
    EXPECT_EQ(decode(codec, all, to_caller), all);
    EXPECT_EQ(to_caller, "");
}

TEST(PosixLineCodec, TelnetOffersAtTheStartAndAnswersWhileDecoding) {
    LineCodec codec(LineOptions{.telnet = true});
    std::string to_caller;
    codec.start(to_caller);
    EXPECT_EQ(to_caller, bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3}));
    to_caller.clear();
    EXPECT_EQ(decode(codec, bytes({'a', 255, 255, 13, 0, 'b'}), to_caller), bytes({'a', 255, 13, 'b'}));
    EXPECT_EQ(encode_all(codec, bytes({'x', 255}), 16), bytes({'x', 255, 255}));
}

TEST(PosixLineCodec, TheChainInOrderBothWays) {
    LineCodec codec(LineOptions{.telnet = true, .utf8 = true, .delbs = true, .clearhome = true});
    EXPECT_EQ(codec.longest_output_byte(), 4u * 3u);
    EXPECT_EQ(codec.input_reserve(), 1u);
    std::string to_caller;
    codec.start(to_caller);
    to_caller.clear();
    // In: telnet framing off, UTF-8 to the PC byte, DEL as BS; a character split over two
    // reads comes whole.
    EXPECT_EQ(decode(codec, bytes({0xC3, 255, 255}), to_caller), "??");  // neither byte ends a character
    EXPECT_EQ(decode(codec, bytes({0xC3}), to_caller), "");
    EXPECT_EQ(decode(codec, bytes({0xA9, 0x7F}), to_caller), bytes({0x82, 0x08}));
    // Out: home after a clear, then UTF-8 (which needs no doubling of 0xFF).
    EXPECT_EQ(encode_all(codec, bytes({0x1B, '[', '2', 'J', 0x82}), 64),
              bytes({0x1B, '[', '2', 'J', 0x1B, '[', 'H', 0xC3, 0xA9}));
}

TEST(PosixLineCodec, AnEncodedByteGoesWholeOrNotAtAll) {
    LineCodec codec(LineOptions{.utf8 = true});
    size_t written = 0;
    uint8_t out[2];
    const std::string e_acute = bytes({0x82});
    EXPECT_EQ(codec.encode(span_of(e_acute), std::span<uint8_t>(out, 1), written), 0u);
    EXPECT_EQ(codec.encode(span_of(e_acute), std::span<uint8_t>(out, 2), written), 1u);
    EXPECT_EQ(written, 2u);
}

TEST(PosixLineCodec, ANewConnectionStartsEveryLayerAfresh) {
    LineCodec codec(LineOptions{.utf8 = true});
    std::string to_caller;
    EXPECT_EQ(decode(codec, bytes({0xC3}), to_caller), "");
    codec.start(to_caller);
    EXPECT_EQ(decode(codec, bytes({'a'}), to_caller), "a");
}

}  // namespace
