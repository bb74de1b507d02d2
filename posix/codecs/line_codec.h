#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "posix/codecs/clear_home.h"
#include "posix/codecs/line_options.h"
#include "posix/codecs/telnet_codec.h"
#include "posix/codecs/utf8_stream.h"

namespace posix {

// The chain of a line's options (posix/codecs/line_options.h) both ways, with the state
// each layer carries from one call to the next, so a line only moves bytes.
class LineCodec {
public:
    // The most connection bytes a decode takes in one call.
    static constexpr size_t decode_chunk = 4096;

    explicit LineCodec(LineOptions options = {}) : line_options(options) {}

    // A new connection: every layer starts afresh; with telnet the opening offer is
    // appended to `to_caller`.
    void start(std::string& to_caller);

    // The longest a PC byte becomes on the connection, after the cursor home too: an
    // encoded byte goes whole or not at all.
    size_t longest_output_byte() const;
    // Room a decode needs beyond the bytes it takes: UTF-8 may end a character left open
    // by the last call.
    size_t input_reserve() const { return line_options.utf8 ? 1 : 0; }
    // Nothing to translate: the bytes pass as they are.
    bool transparent() const { return !line_options.utf8 && !line_options.telnet && !line_options.clearhome; }

    // PC bytes from the door to the caller, as many as fit in `out` whole (at most
    // encode_chunk of it is used); returns how many of `in` were taken and sets `written`.
    size_t encode(std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written);
    static constexpr size_t encode_chunk = 1024;

    // What the caller sent (at most decode_chunk bytes) to PC bytes in `out`, which has
    // room for in.size() + input_reserve(); telnet's answers are appended to `to_caller`.
    // Returns the number of PC bytes.
    size_t decode(std::span<const uint8_t> in, uint8_t* out, std::string& to_caller);

private:
    size_t longest_encoding() const;

    LineOptions line_options;
    ClearHome clear_home;
    TelnetSession telnet;
    Utf8Input utf8_input;
    std::array<uint8_t, encode_chunk> homed{};
    std::array<uint8_t, decode_chunk> unframed{};
};

}  // namespace posix
