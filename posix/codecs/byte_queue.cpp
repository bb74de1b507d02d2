/*
 * Keeps the queued bytes as one unbroken run between two offsets in a fixed block, so that plain
 * copies serve both ends. Taking only advances the front; the bytes move when an addition needs
 * the space freed there.
 */
#include "posix/codecs/byte_queue.h"

#include <algorithm>
#include <cstring>

namespace posix {

void ByteQueue::make_room_at_back() {
    if (begin == 0) return;
    std::memmove(bytes.data(), bytes.data() + begin, size());
    end -= begin;
    begin = 0;
}

size_t ByteQueue::put(const uint8_t* data, size_t count) {
    const size_t n = std::min(count, room());
    if (n == 0) return 0;
    // With capacity 10 and bytes at 6 to 8, room is 7 but only 1 is at the back, so putting 4
    // moves the run first.
    if (bytes.size() - end < n) make_room_at_back();
    std::memcpy(bytes.data() + end, data, n);
    end += n;
    return n;
}

size_t ByteQueue::take(uint8_t* out, size_t max) {
    const size_t n = std::min(max, size());
    if (n > 0) std::memcpy(out, front(), n);
    drop_front(n);
    return n;
}

void ByteQueue::drop_front(size_t count) {
    begin += std::min(count, size());
    if (begin == end) clear();
}

uint8_t* ByteQueue::free_space() {
    make_room_at_back();
    return bytes.data() + end;
}

}  // namespace posix
