#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace posix {

// For a caller whose terminal is of the xterm family: its ESC[2J clears the screen but
// leaves the cursor where it stood, where a BBS terminal homes it, and the door's screens
// count on that. After every ESC [ 2 J the line sends ESC [ H as well; nothing else
// changes. Only that exact sequence: ESC[J and ESC[1J clear part of the screen and home
// nothing on a BBS terminal either.

// How much of ESC [ 2 J the bytes so far end with, across writes.
struct ClearHome {
    uint8_t matched = 0;
};

// The longest output of one byte: the J of a clear, with ESC [ H after it.
constexpr size_t clear_home_longest_byte = 4;

// The door's bytes into `out`, each as itself and each J ending ESC [ 2 J followed by ESC [ H:
// as many bytes of `in` as fit there whole. Returns how many were taken; `written` is how
// many went out. A sequence split between calls is found as if it had come whole.
size_t clear_home_encode(ClearHome& state, std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written);

}  // namespace posix
