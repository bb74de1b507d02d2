#include "pc/backend/failure_log.h"

#include <cstdint>
#include <cstdio>

namespace pc::backend {
namespace {

// The bytes of the valid UTF-8 sequence that starts at `at`, and its code point; 0 when the
// byte there starts none (overlongs, surrogates and code points past U+10FFFF start none).
size_t utf8_sequence(std::string_view text, size_t at, char32_t& code_point) {
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    code_point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
        code_point = code_point << 6 | (next & 0x3F);
    }
    return length;
}

std::string written_out(char prefix, unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "\\%c%0*x", prefix, digits, value);
    return text;
}

// A control byte as C writes it in a string.
std::string control_written_out(uint8_t byte) {
    switch (byte) {
        case 7: return "\\a";
        case 8: return "\\b";
        case 9: return "\\t";
        case 10: return "\\n";
        case 11: return "\\v";
        case 12: return "\\f";
        case 13: return "\\r";
        case 27: return "\\e";
        default: return written_out('x', byte, 2);
    }
}

}  // namespace

std::string failure_line(const DateTime& time, std::optional<int> node, std::string_view program,
                         std::string_view reason) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", unsigned{time.year}, unsigned{time.month},
                  unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute}, unsigned{time.second});
    std::string line = stamp;
    if (node) line += "node " + std::to_string(*node) + " ";
    // A DOS path or a Linux one: the name is what follows the last separator.
    const size_t cut = program.find_last_of("/\\");
    line += program.substr(cut == std::string_view::npos ? 0 : cut + 1);
    line += ": ";
    line += reason;
    return line;
}

std::string shown_text(std::string_view text, size_t limit) {
    std::string shown;
    size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<uint8_t>(text[at]);
        char32_t code_point = byte;
        const size_t length = byte < 0x80 ? 1 : utf8_sequence(text, at, code_point);
        if (at + (length == 0 ? 1 : length) > limit) break;
        if (length == 0)
            shown += written_out('x', byte, 2);
        else if (code_point < 32 || code_point == 127)
            shown += control_written_out(byte);
        else if (code_point >= 0x80 && code_point <= 0x9F)
            shown += written_out('u', code_point, 4);
        else
            shown += text.substr(at, length);
        at += length == 0 ? 1 : length;
    }
    if (at < text.size()) shown += "...(" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace pc::backend
