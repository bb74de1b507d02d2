#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "pc/interrupts.h"
#include "pc/memory.h"

// An int 14h driver a test scripts, for answers the machine's resident drivers never give.

namespace test {

inline std::function<void(pc::Registers&)> int14_answer;

inline void scripted_int14(pc::Registers& r) {
    if (int14_answer) int14_answer(r);
}

// Takes int 14h over from whatever the machine installed there.
inline void script_int14(std::function<void(pc::Registers&)> answer) {
    int14_answer = std::move(answer);
    pc::set_vector(0x14, scripted_int14);
}

// Bytes in conventional memory, where a driver's far pointer can point; returns the segment.
inline uint16_t far_bytes(std::string_view bytes) {
    const uint16_t segment = pc::far_allocate(bytes.size() + 16);
    for (size_t i = 0; i < bytes.size(); ++i)
        *pc::memory_at(segment, static_cast<uint16_t>(i)) = static_cast<uint8_t>(bytes[i]);
    return segment;
}

}  // namespace test
