#pragma once
#include <cstdint>

namespace pc {

// A 16-bit register with its 8-bit halves.
struct Reg {
    uint16_t w = 0;
    uint8_t lo() const { return static_cast<uint8_t>(w & 0xFF); }
    uint8_t hi() const { return static_cast<uint8_t>(w >> 8); }
    void set_lo(uint8_t v) { w = static_cast<uint16_t>((w & 0xFF00) | v); }
    void set_hi(uint8_t v) { w = static_cast<uint16_t>((w & 0x00FF) | (v << 8)); }
    bool operator==(const Reg&) const = default;
};

constexpr uint16_t flag_carry = 0x0001;
constexpr uint16_t flag_zero = 0x0040;
constexpr uint16_t flag_interrupt = 0x0200;

// The register record handed to a software interrupt.
struct Registers {
    Reg ax, bx, cx, dx;
    uint16_t bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
    bool operator==(const Registers&) const = default;
};

}  // namespace pc
