// UTF-8 from a caller's terminal. The first byte of the input says how many of the bytes
// after it (bits 0-2) are the lengths of the pieces the rest is fed in, as reads would cut
// it. Decoded whole, in those pieces and byte by byte, the text must give the same PC
// bytes; no read gives more than its promised room, nor the whole more than it had bytes.
// The same bytes taken as PC bytes and sent out as UTF-8, in pieces of bounded room, must
// hold no 0xFF and decode back to themselves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/pieced_input.h"
#include "posix/codecs/utf8_stream.h"

namespace {

std::string decode(std::span<const uint8_t> stream, const std::vector<size_t>& lengths) {
    posix::Utf8Input input;
    std::string out;
    for_each_piece(stream, lengths, [&](std::span<const uint8_t> piece) {
        // Exactly the room promised: a byte more is a heap overflow.
        std::vector<uint8_t> room(posix::utf8_decode_room(piece.size()));
        const size_t count = posix::utf8_decode(input, piece, room.data());
        check(count <= room.size());
        out.append(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(count));
    });
    return out;
}

std::string encode(std::span<const uint8_t> bytes, const std::vector<size_t>& lengths) {
    std::string out;
    size_t taken = 0;
    for (size_t i = 0; taken < bytes.size(); ++i) {
        std::vector<uint8_t> room(posix::utf8_longest_byte + lengths[i % lengths.size()]);
        size_t written = 0;
        const size_t took = posix::utf8_encode(bytes.subspan(taken), room, written);
        check(took > 0 && written <= room.size());
        out.append(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
        taken += took;
    }
    return out;
}

std::span<const uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto [lengths, stream] = pieced_input(data, size);

    const std::string whole = decode(stream, {stream.size()});
    check(whole.size() <= stream.size());
    check(decode(stream, lengths) == whole);
    check(decode(stream, {1}) == whole);

    const std::string sent = encode(stream, lengths);
    check(sent.find('\xFF') == std::string::npos);
    check(sent.size() <= stream.size() * posix::utf8_longest_byte);
    const std::string back = decode(as_bytes(sent), lengths);
    check(as_bytes(back).size() == stream.size() && std::ranges::equal(as_bytes(back), stream));
    return 0;
}
