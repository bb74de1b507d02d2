#pragma once
#include <cstdint>

namespace posix {

// Keys as the BIOS reports them: scan code << 8 | character; an extended key (function,
// cursor) has character 0.
constexpr uint16_t bios_key(uint8_t scan_code, uint8_t character) {
    return static_cast<uint16_t>(scan_code << 8 | character);
}
constexpr uint16_t extended_key(uint8_t scan_code) { return bios_key(scan_code, 0); }

constexpr uint16_t backspace_key = bios_key(0x0E, 0x08);
constexpr uint16_t enter_key = bios_key(0x1C, 13);

// A character byte with the scan code of the US-layout key that types it (Enter 0x1C0D,
// Esc 0x011B, Ctrl-A 0x1E01); bytes above 127 come from no key and get scan code 0.
uint16_t key_word_for_byte(uint8_t byte);

// A character the terminal delivered: ASCII as typed (its DEL is the Backspace key), any
// other character through its code page 437 glyph. False when the PC has no such character.
bool key_word_for_character(char32_t character, uint16_t& key_word);

// Function keys as the xterm family numbers them: F1-F12, then with Shift (13-24), Ctrl
// (25-36), Ctrl-Shift (37-48, which the PC lacks) and Alt (49-60). False for a number the
// PC keyboard has no key for.
bool key_word_for_function_key(int number, uint16_t& key_word);

// The bytes of a keyboard file: each byte is a key, a 0 byte and the byte after it are an
// extended key with that scan code. Feed bytes one by one; true when one completes a key.
struct KeyFileDecoder {
    bool after_zero = false;
};
bool key_file_byte(KeyFileDecoder& decoder, uint8_t byte, uint16_t& key_word);

}  // namespace posix
