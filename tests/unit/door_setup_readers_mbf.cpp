/*
 * Checks mbf_single_to_double against a table of known four-byte encodings, compared exactly
 * because a double holds a 24-bit mantissa without loss. The same table checks the encoder
 * mbf_bytes in the opposite direction. Two further tests cover a zero exponent and the weight of
 * each mantissa bit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "door/setup/mbf_single.h"
#include "tests/unit/door_setup_readers_fixture.h"

namespace {

struct Encoding {
    std::array<uint8_t, 4> bytes;
    double value;
};

// The mantissa comes low byte first, the sign is the top bit of the third byte and the exponent is
// last. For 60.0 the exponent 0x86 gives 2^(0x86 - 0x81) = 32, and 0x70 gives 1 + 112/128 = 1.875;
// 32 * 1.875 = 60.
const Encoding encodings[] = {
    {{0x00, 0x00, 0x00, 0x81}, 1.0},
    {{0x00, 0x00, 0x80, 0x81}, -1.0},
    {{0x00, 0x00, 0x00, 0x80}, 0.5},
    {{0x00, 0x00, 0x40, 0x80}, 0.75},
    {{0x00, 0x00, 0x40, 0x81}, 1.5},
    {{0x00, 0x00, 0x70, 0x86}, 60.0},
    {{0x00, 0x00, 0x61, 0x8C}, 3600.0},
    {{0x00, 0xC0, 0x28, 0x91}, 86400.0},
    {{0xC0, 0xBF, 0xA8, 0x91}, -86399.5},
    {{0x00, 0x00, 0x6C, 0x85}, 29.5},
    {{0x00, 0x00, 0xEC, 0x85}, -29.5},
    // Mantissas with every bit in use: the nearest values to 0.1, pi and 60, and the
    // largest whole number with 24 bits.
    {{0xCD, 0xCC, 0x4C, 0x7D}, 0x1.99999ap-4},
    {{0xDB, 0x0F, 0x49, 0x82}, 0x1.921fb6p+1},
    {{0xFF, 0xFF, 0x6F, 0x86}, 0x1.dffffep+5},
    {{0xFF, 0xFF, 0x7F, 0x98}, 16777215.0},
    {{0x65, 0x20, 0x71, 0x91}, 0x1.e240cap+16},
    // The ends of the range.
    {{0xFF, 0xFF, 0x7F, 0xFF}, 0x1.fffffep+126},
    {{0xFF, 0xFF, 0xFF, 0xFF}, -0x1.fffffep+126},
    {{0x00, 0x00, 0x00, 0x01}, 0x1p-128},
};

TEST(MbfSingle, KnownEncodingsConvertExactly) {
    for (const Encoding& e : encodings) {
        EXPECT_EQ(mbf_single_to_double(e.bytes), e.value) << std::hexfloat << e.value;
        // The tests build their files with this encoder; it must agree with the table.
        EXPECT_EQ(readers_test::mbf_bytes(e.value), e.bytes) << std::hexfloat << e.value;
    }
}

TEST(MbfSingle, ExponentZeroIsZeroWhateverTheOtherBytes) {
    const std::array<uint8_t, 4> zeros[] = {
        {0, 0, 0, 0}, {0x12, 0x34, 0x56, 0}, {0, 0, 0x80, 0}, {0xFF, 0xFF, 0xFF, 0}};
    for (const auto& bytes : zeros) {
        const double value = mbf_single_to_double(bytes);
        EXPECT_EQ(value, 0.0);
        // -0.0 compares equal to 0.0, so only the sign bit can show that {0, 0, 0x80, 0} did not
        // become a negative zero.
        EXPECT_FALSE(std::signbit(value));
    }
}

TEST(MbfSingle, EachMantissaBitHasItsWeight) {
    // The loop stops before bit 23, which is the sign. Bit 22 adds a half and gives 1.5.
    for (int bit = 0; bit < 23; ++bit) {
        const uint32_t mantissa = 1u << bit;
        const std::array<uint8_t, 4> bytes{static_cast<uint8_t>(mantissa), static_cast<uint8_t>(mantissa >> 8),
                                           static_cast<uint8_t>(mantissa >> 16), 0x81};
        EXPECT_EQ(mbf_single_to_double(bytes), 1.0 + std::ldexp(1.0, bit - 23)) << "bit " << bit;
    }
}

}  // namespace
