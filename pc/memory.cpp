#include "pc/memory.h"

#include <vector>

namespace pc {
namespace {

constexpr uint32_t megabyte = 0x100000;
constexpr uint16_t arena_first_segment = 0x9000;
constexpr uint16_t arena_end_segment = 0xA000;

std::vector<uint8_t> memory(megabyte);
uint16_t next_free_segment = arena_first_segment;

}  // namespace

uint8_t* memory_at(uint16_t segment, uint16_t offset) {
    const uint32_t linear = ((uint32_t{segment} << 4) + offset) & (megabyte - 1);
    return memory.data() + linear;
}

uint16_t far_allocate(size_t bytes) {
    const size_t paragraphs = (bytes + 15) / 16;
    if (paragraphs > size_t{arena_end_segment} - next_free_segment) return 0;
    const uint16_t segment = next_free_segment;
    next_free_segment = static_cast<uint16_t>(next_free_segment + paragraphs);
    return segment;
}

void reset_memory() {
    std::fill(memory.begin(), memory.end(), uint8_t{0});
    next_free_segment = arena_first_segment;
}

}  // namespace pc
