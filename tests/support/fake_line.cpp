/*
 * Plays a serial line from two buffers: arrive queues bytes, read takes them from the front, and
 * write appends to a record.
 */
#include "tests/support/fake_line.h"

namespace test {

bool FakeLine::carrier() {
    ++carrier_queries;
    if (carrier_on && hangs_up_when && hangs_up_when()) carrier_on = false;
    return carrier_on;
}

size_t FakeLine::read(uint8_t* buffer, size_t max) {
    size_t n = 0;
    for (; n < max && !incoming.empty(); ++n) {
        buffer[n] = incoming.front();
        incoming.pop_front();
    }
    return n;
}

size_t FakeLine::write(const uint8_t* data, size_t count) {
    // All or nothing: a refused write leaves the record as it was.
    if (full) return 0;
    written.append(reinterpret_cast<const char*>(data), count);
    return count;
}

void FakeLine::arrive(std::string_view bytes) {
    for (char c : bytes) incoming.push_back(static_cast<uint8_t>(c));
}

}  // namespace test
