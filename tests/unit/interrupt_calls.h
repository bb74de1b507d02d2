#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

#include "pc/interrupts.h"

// Reading the machine's call log in tests: which vector was called, with which registers.

namespace pc {

inline void PrintTo(const Registers& r, std::ostream* os) {
    *os << std::hex << "{ax=" << r.ax.w << " bx=" << r.bx.w << " cx=" << r.cx.w << " dx=" << r.dx.w << " bp=" << r.bp
        << " si=" << r.si << " di=" << r.di << " ds=" << r.ds << " es=" << r.es << " flags=" << r.flags << "}"
        << std::dec;
}

}  // namespace pc

namespace test {

struct Call {
    uint8_t vector;
    pc::Registers in;
    bool operator==(const Call&) const = default;
};

inline void PrintTo(const Call& c, std::ostream* os) {
    *os << "int " << std::hex << int{c.vector} << "h " << std::dec;
    pc::PrintTo(c.in, os);
}

// A register record with only the given registers set, as a caller that names just these
// would hand it over.
inline pc::Registers regs(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers r;
    r.ax.w = ax;
    r.bx.w = bx;
    r.cx.w = cx;
    r.dx.w = dx;
    return r;
}

inline Call call(uint8_t vector, pc::Registers in = {}) { return {vector, in}; }

// The calls logged so far, by vector and registers going in.
inline std::vector<Call> logged_calls() {
    std::vector<Call> calls;
    for (const pc::InterruptCall& c : pc::call_log()) calls.push_back({c.vector, c.in});
    return calls;
}

}  // namespace test
