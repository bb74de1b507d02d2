#pragma once
#include <array>
#include <cstdint>

// Microsoft Binary Format single precision, as old BASIC-era programs stored reals: byte 3
// the exponent with bias 129 (0 is the value 0), bit 7 of byte 2 the sign, and 23 mantissa
// bits in bytes 0 to 2 under an implied leading 1. Every such value is a double exactly.
double mbf_single_to_double(const std::array<uint8_t, 4>& bytes);
