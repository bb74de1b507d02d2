#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace posix {

// A bounded queue of bytes in one block: added at the back, taken from the front. What is
// left moves to the start only when the back runs out of space, so a line's buffers cost no
// allocation after they are made.
class ByteQueue {
public:
    explicit ByteQueue(size_t capacity) : bytes(capacity) {}

    size_t size() const { return end - begin; }
    size_t room() const { return bytes.size() - size(); }
    bool empty() const { return begin == end; }
    bool full() const { return room() == 0; }
    const uint8_t* front() const { return bytes.data() + begin; }

    // Copies in as many as there is room for; returns how many.
    size_t put(const uint8_t* data, size_t count);
    // Copies out up to `max`; returns how many.
    size_t take(uint8_t* out, size_t max);
    void drop_front(size_t count);
    // The whole free space, at the back, for a read straight into it; `added` then counts
    // what the read put there.
    uint8_t* free_space();
    void added(size_t count) { end += count; }
    void clear() { begin = end = 0; }

private:
    void make_room_at_back();

    std::vector<uint8_t> bytes;
    size_t begin = 0;
    size_t end = 0;
};

}  // namespace posix
