/*
 * Copies bytes through while tracking how much of the clear-screen sequence has just gone by, and
 * adds a cursor-home sequence when it completes. The progress lives in the caller's state, so one
 * state belongs to one stream.
 */
#include "posix/codecs/clear_home.h"

#include <array>

namespace posix {
namespace {

constexpr std::array<uint8_t, 4> clear_screen{0x1B, '[', '2', 'J'};
constexpr std::array<uint8_t, 3> cursor_home{0x1B, '[', 'H'};

}  // namespace

size_t clear_home_encode(ClearHome& state, std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written) {
    size_t taken = 0;
    written = 0;
    for (const uint8_t byte : in) {
        const bool completes = state.matched == clear_screen.size() - 1 && byte == clear_screen.back();
        const size_t length = completes ? 1 + cursor_home.size() : 1;
        // Stopping before the byte is written or matched lets the caller offer it again with more
        // space, and a J is never sent without its home sequence.
        if (out.size() - written < length) break;
        out[written++] = byte;
        if (completes) {
            for (const uint8_t b : cursor_home) out[written++] = b;
            state.matched = 0;
        } else if (byte == clear_screen[state.matched]) {
            ++state.matched;
        } else {
            // ESC appears only at the start of the sequence: a mismatch can begin a new one.
            state.matched = byte == clear_screen.front() ? 1 : 0;
        }
        ++taken;
    }
    return taken;
}

}  // namespace posix
