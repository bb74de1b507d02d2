// Bytes from a telnet caller. The first byte of the input chooses whether the opening
// offer was made (bit 7) and how many of the bytes after it (bits 0-2) are the lengths of
// the pieces the rest is fed in, as reads of a socket would cut it. Decoded whole, in those
// pieces and byte by byte, the stream must give the same data and the same answers; no
// read gives more data than it had bytes; every answer is a well-formed refusal or
// agreement; the door's own bytes go out with 0xFF doubled and nothing else changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/pieced_input.h"
#include "posix/codecs/telnet_codec.h"

namespace {

struct Decoded {
    std::string data;
    std::string replies;
};

void decode_piece(posix::TelnetSession& session, std::span<const uint8_t> piece, Decoded& out) {
    std::vector<uint8_t> room(piece.size());  // exactly the room promised: a byte more is a heap overflow
    const size_t count = posix::telnet_decode(session, piece, room.data(), out.replies);
    check(count <= piece.size());
    out.data.append(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(count));
}

Decoded decode(bool offer, std::span<const uint8_t> stream, const std::vector<size_t>& lengths) {
    posix::TelnetSession session;
    std::string opening;
    if (offer) posix::telnet_start(session, opening);
    Decoded out;
    for_each_piece(stream, lengths, [&](std::span<const uint8_t> piece) { decode_piece(session, piece, out); });
    return out;
}

bool agreed(uint8_t option) {
    return option == posix::telnet_binary || option == posix::telnet_echo || option == posix::telnet_sga;
}

void check_replies(const std::string& replies, size_t stream_size) {
    check(replies.size() % 3 == 0);
    check(replies.size() <= stream_size);  // each answers a command of three bytes
    for (size_t i = 0; i < replies.size(); i += 3) {
        const auto verb = static_cast<uint8_t>(replies[i + 1]);
        const auto option = static_cast<uint8_t>(replies[i + 2]);
        check(static_cast<uint8_t>(replies[i]) == posix::telnet_iac);
        check(verb >= posix::telnet_will && verb <= posix::telnet_dont);
        if (!agreed(option)) check(verb == posix::telnet_wont || verb == posix::telnet_dont);
        if (option == posix::telnet_echo) check(verb != posix::telnet_do);  // the caller never echoes
    }
}

void check_encoding(std::span<const uint8_t> bytes, const std::vector<size_t>& lengths) {
    std::string sent;
    size_t taken = 0;
    for (size_t i = 0; taken < bytes.size(); ++i) {
        std::vector<uint8_t> room(2 + lengths[i % lengths.size()]);  // enough for one doubled byte
        size_t written = 0;
        const size_t took = posix::telnet_encode(bytes.subspan(taken), room, written);
        check(took > 0 && written <= room.size());
        sent.append(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
        taken += took;
    }
    size_t at = 0;
    for (const uint8_t byte : bytes) {
        check(at < sent.size() && static_cast<uint8_t>(sent[at++]) == byte);
        if (byte == posix::telnet_iac) check(at < sent.size() && static_cast<uint8_t>(sent[at++]) == byte);
    }
    check(at == sent.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool offer = (data[0] & 0x80) != 0;
    const auto [lengths, stream] = pieced_input(data, size);

    const Decoded whole = decode(offer, stream, {stream.size()});
    const Decoded pieces = decode(offer, stream, lengths);
    const Decoded bytes = decode(offer, stream, {1});
    check(whole.data.size() <= stream.size());
    check(pieces.data == whole.data && pieces.replies == whole.replies);
    check(bytes.data == whole.data && bytes.replies == whole.replies);
    check_replies(whole.replies, stream.size());
    check_encoding(stream, lengths);
    return 0;
}
