#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// The first megabyte, addressed as segment:offset.
uint8_t* memory_at(uint16_t segment, uint16_t offset);

// A small arena in conventional memory for data that resident drivers hand out by far
// pointer (identification texts). Returns the segment; the offset is 0.
uint16_t far_allocate(size_t bytes);

void reset_memory();

}  // namespace pc
