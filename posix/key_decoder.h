#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace posix {

// Keys as the BIOS reports them: scan code << 8 | character; an extended key (function,
// cursor) has character 0.

// A character byte with the scan code of the US-layout key that types it (Enter 0x1C0D,
// Esc 0x011B, Ctrl-A 0x1E01); bytes above 127 come from no key and get scan code 0.
uint16_t key_word_for_byte(uint8_t byte);

// A character the terminal delivered: ASCII as typed (its DEL is the Backspace key), any
// other character through its code page 437 glyph. False when the PC has no such character.
bool key_word_for_character(char32_t character, uint16_t& key_word);

// A curses key code (KEY_F(1), KEY_UP, ...). False for a key the PC keyboard lacks.
bool key_word_for_curses_key(int code, uint16_t& key_word);

// Escape sequences of the common terminals (xterm, VT220, the Linux console), bound to
// curses key codes where the terminal's description lacks them, so that a mismatched TERM
// still gives function and cursor keys.
struct KeySequence {
    std::string_view sequence;
    int curses_key;
};
std::span<const KeySequence> fallback_key_sequences();

// The key word of one of those sequences; false for a sequence not in the table.
bool key_word_for_sequence(std::string_view sequence, uint16_t& key_word);

// The bytes of a keyboard file: each byte is a key, a 0 byte and the byte after it are an
// extended key with that scan code. Feed bytes one by one; true when one completes a key.
struct KeyFileDecoder {
    bool after_zero = false;
};
bool key_file_byte(KeyFileDecoder& decoder, uint8_t byte, uint16_t& key_word);

}  // namespace posix
