#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "posix/codecs/byte_queue.h"
#include "posix/codecs/charset_probe.h"
#include "posix/codecs/clear_home.h"
#include "posix/codecs/line_options.h"
#include "posix/codecs/telnet_codec.h"
#include "posix/codecs/utf8_stream.h"

namespace posix {

// The chain of a line's options (posix/codecs/line_options.h) both ways, with the state
// each layer carries from one call to the next, so a line only moves bytes. With the
// character set left to the caller's terminal, a connection starts by asking it
// (posix/codecs/charset_probe.h); until the verdict nothing can be encoded for the caller,
// and what the caller types meanwhile waits in the codec.
class LineCodec {
public:
    // The most connection bytes a decode takes in one call, and the most the caller's
    // typing that waits for the probe's verdict keeps (more is lost, as in an overrun).
    static constexpr size_t decode_chunk = 4096;

    explicit LineCodec(LineOptions options = {}) : line_options(options), utf8(options.charset == Charset::utf8) {}

    // A new connection: every layer starts afresh; with telnet the opening offer is
    // appended to `to_caller`, then the probe's question when the terminal is to be asked.
    void start(std::string& to_caller);

    // The caller's terminal has been asked and has not answered yet: nothing may be encoded.
    bool probing() const { return asking; }
    // No answer in time: the PC character set, the traces of the question taken off the
    // caller's screen (appended to `to_caller`), and what the caller typed meanwhile into
    // `out` as a decode gives it (same room); returns how many PC bytes.
    size_t stop_probing(uint8_t* out, std::string& to_caller);

    // The longest a PC byte becomes on the connection, after the cursor home too: an
    // encoded byte goes whole or not at all.
    size_t longest_output_byte() const;
    // Room a decode needs beyond decode_chunk: UTF-8 may end a character left open by the
    // last call.
    size_t input_reserve() const { return line_options.charset == Charset::cp437 ? 0 : 1; }
    // Nothing to translate: the bytes pass as they are.
    bool transparent() const { return !utf8 && !line_options.telnet && !line_options.clearhome; }

    // PC bytes from the door to the caller, as many as fit in `out` whole (at most
    // encode_chunk of it is used); returns how many of `in` were taken and sets `written`.
    // Not while probing.
    size_t encode(std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written);
    static constexpr size_t encode_chunk = 1024;

    // What the caller sent (at most decode_chunk bytes) to PC bytes in `out`, which has
    // room for decode_chunk + input_reserve(): the answer that ends a probe brings what
    // was typed meanwhile along. telnet's answers, and the probe's clean-up once it has
    // its answer, are appended to `to_caller`. Returns the number of PC bytes.
    size_t decode(std::span<const uint8_t> in, uint8_t* out, std::string& to_caller);

private:
    size_t longest_encoding() const;
    // The caller's data, out of telnet's framing, to PC bytes.
    size_t to_pc(std::span<const uint8_t> in, uint8_t* out);
    // The probe has its verdict: the character set is known and what waited goes on.
    size_t settle_probe(uint8_t* out, std::string& to_caller);

    LineOptions line_options;
    bool utf8 = false;  // the character set in use
    bool asking = false;
    CharsetProbe probe;
    ByteQueue typed_while_asking{decode_chunk};
    ClearHome clear_home;
    TelnetSession telnet;
    Utf8Input utf8_input;
    std::array<uint8_t, encode_chunk> homed{};
    std::array<uint8_t, decode_chunk> unframed{};
};

}  // namespace posix
