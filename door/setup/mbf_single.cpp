#include "door/setup/mbf_single.h"

#include <cmath>

double mbf_single_to_double(const std::array<uint8_t, 4>& bytes) {
    const int exponent = bytes[3];
    if (exponent == 0) return 0.0;
    const uint32_t mantissa = 0x800000u | (uint32_t{bytes[2] & 0x7Fu} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
    // 24 significant bits scaled by at most 2^103 and at least 2^-151: well inside a double.
    const double magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 129 - 23);
    return (bytes[2] & 0x80u) ? -magnitude : magnitude;
}
