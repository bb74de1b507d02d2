/*
 * Translates between PC bytes and UTF-8, one direction by a table built on first use, the other by
 * a state machine that takes one byte at a time. Encoding keeps nothing between calls. Decoding
 * keeps its open character in Utf8Input, so the same object must be passed for the whole of a
 * connection's input.
 */
#include "posix/codecs/utf8_stream.h"

#include <array>
#include <string>

#include "posix/codecs/cp437.h"

namespace posix {
namespace {

struct Encoding {
    std::array<uint8_t, utf8_longest_byte> bytes{};
    uint8_t length = 0;
};

bool is_control(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Worked out once, so that sending a byte is a table look-up.
const std::array<Encoding, 256>& encodings() {
    static const std::array<Encoding, 256> table = [] {
        std::array<Encoding, 256> t{};
        std::string text;
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<uint8_t>(b);
            text.clear();
            if (is_control(byte))
                text.push_back(static_cast<char>(byte));
            else
                append_utf8(text, cp437_glyph(byte));
            // Nothing checks the length here: it relies on each glyph lying below U+10000, which
            // keeps its encoding within three bytes.
            for (char c : text) t[b].bytes[t[b].length++] = static_cast<uint8_t>(c);
        }
        return t;
    }();
    return table;
}

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

uint8_t pc_byte(char32_t code_point) {
    // The result of cp437_byte is not tested; the '?' set here stands when it finds no glyph and
    // leaves `byte` alone.
    uint8_t byte = '?';
    cp437_byte(code_point, byte);
    return byte;
}

// A byte that may begin a character.
void begin(Utf8Input& input, uint8_t byte, uint8_t* out, size_t& count) {
    if (byte < 0x80) {
        out[count++] = byte;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        input.value = byte & 0x1Fu;
        input.remaining = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        input.value = byte & 0x0Fu;
        input.remaining = 2;
        if (byte == 0xE0) input.low = 0xA0;   // below: overlong
        if (byte == 0xED) input.high = 0x9F;  // above: surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        input.value = byte & 0x07u;
        input.remaining = 3;
        if (byte == 0xF0) input.low = 0x90;   // below: overlong
        if (byte == 0xF4) input.high = 0x8F;  // above: beyond U+10FFFF
    } else {
        // A continuation byte with no lead, or a lead that no character has (C0, C1, F5-FF).
        out[count++] = '?';
        // The continuation bytes that follow are dropped by utf8_decode, so the whole bad run
        // yields a single '?'.
        input.skipping = true;
    }
}

}  // namespace

size_t utf8_encode(std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written) {
    const auto& table = encodings();
    size_t taken = 0;
    written = 0;
    for (; taken < in.size(); ++taken) {
        const Encoding& e = table[in[taken]];
        // Stops before a character that would be cut, leaving its byte untaken for the next call.
        if (out.size() - written < e.length) break;
        for (uint8_t i = 0; i < e.length; ++i) out[written++] = e.bytes[i];
    }
    return taken;
}

size_t utf8_decode(Utf8Input& input, std::span<const uint8_t> in, uint8_t* out) {
    size_t count = 0;
    for (const uint8_t byte : in) {
        if (input.remaining > 0) {
            if (byte >= input.low && byte <= input.high) {
                // E2 98 BA gathers 2, then 0x98, then 0x263A, which goes out as byte 1.
                input.value = (input.value << 6) | (byte & 0x3Fu);
                // The narrower range holds for the first continuation byte alone; the later ones
                // may be anything from 80 to BF.
                input.low = 0x80;
                input.high = 0xBF;
                if (--input.remaining == 0) out[count++] = pc_byte(input.value);
                continue;
            }
            // The byte that broke the sequence is still to be handled: E2 41 gives '?' and then
            // 'A', while in E0 80 41 the 80 is skipped and the result is again "?A".
            out[count++] = '?';
            input.remaining = 0;
            input.low = 0x80;
            input.high = 0xBF;
            input.skipping = true;
        }
        if (input.skipping) {
            if (is_continuation(byte)) continue;
            input.skipping = false;
        }
        begin(input, byte, out, count);
    }
    return count;
}

}  // namespace posix
