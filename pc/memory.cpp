#include "pc/memory.h"

#include <algorithm>
#include <iterator>

namespace pc {
namespace {

constexpr uint32_t megabyte = 0x100000;
constexpr uint16_t arena_first_segment = 0x9000;
constexpr uint16_t arena_end_segment = 0xA000;

// Zero-filled by the loader and mapped only where touched, so a program that uses a few
// pages of its megabyte pays for no more.
uint8_t memory[megabyte];
bool ever_reset = false;
uint16_t next_free_segment = arena_first_segment;

}  // namespace

uint8_t* memory_at(uint16_t segment, uint16_t offset) {
    const uint32_t linear = ((uint32_t{segment} << 4) + offset) & (megabyte - 1);
    return memory + linear;
}

uint16_t far_allocate(size_t bytes) {
    const size_t paragraphs = (bytes + 15) / 16;
    if (paragraphs > size_t{arena_end_segment} - next_free_segment) return 0;
    const uint16_t segment = next_free_segment;
    next_free_segment = static_cast<uint16_t>(next_free_segment + paragraphs);
    return segment;
}

void reset_memory() {
    if (ever_reset) std::fill(std::begin(memory), std::end(memory), uint8_t{0});
    ever_reset = true;
    next_free_segment = arena_first_segment;
}

}  // namespace pc
