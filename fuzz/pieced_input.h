#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

// The input of a line codec's fuzz target: bits 0-2 of its first byte say how many of the
// bytes after it are the lengths of the pieces the rest is fed in, as reads of a line would
// cut it (a length of 0 is an empty read); the other bits are the target's own.
struct PiecedInput {
    std::vector<size_t> lengths;
    std::span<const uint8_t> stream;
};

inline PiecedInput pieced_input(const uint8_t* data, size_t size) {
    PiecedInput input;
    const size_t length_bytes = std::min<size_t>(data[0] & 0x07, size - 1);
    size_t total = 0;
    for (size_t i = 0; i < length_bytes; ++i) {
        input.lengths.push_back(data[1 + i] & 0x3F);
        total += input.lengths.back();
    }
    if (total == 0) input.lengths = {1};
    input.stream = std::span<const uint8_t>(data + 1 + length_bytes, size - 1 - length_bytes);
    return input;
}

// Hands `piece` the stream cut at the lengths, taken in turn.
template <typename Piece>
void for_each_piece(std::span<const uint8_t> stream, const std::vector<size_t>& lengths, Piece piece) {
    size_t at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
        const size_t length = std::min(lengths[i % lengths.size()], stream.size() - at);
        piece(stream.subspan(at, length));
        at += length;
    }
}

inline void check(bool ok) {
    if (!ok) std::abort();
}
