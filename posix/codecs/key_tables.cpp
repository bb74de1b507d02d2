/*
 * Builds 16-bit BIOS key words from bytes, terminal characters, function key numbers and keyboard
 * files. Characters outside ASCII are reduced to a PC byte and then share the byte look-up, as do
 * the plain bytes of a keyboard file. Only the file decoding carries state, in a decoder its
 * caller owns and passes in again with each byte.
 */
#include "posix/codecs/key_tables.h"

#include <array>

#include "posix/codecs/cp437.h"

namespace posix {
namespace {

// Scan codes of the keys that type ASCII 0-127 on a US keyboard (Ctrl with a letter is
// that letter's key).
constexpr std::array<uint8_t, 128> ascii_scan_codes = {
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x24, 0x25, 0x26, 0x1C, 0x31, 0x18,  // 0-15
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,  // 16-31
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // space-/
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,  // p-DEL
};

}  // namespace

uint16_t key_word_for_byte(uint8_t byte) {
    if (byte >= ascii_scan_codes.size()) return byte;
    return bios_key(ascii_scan_codes[byte], byte);
}

bool key_word_for_character(char32_t character, uint16_t& key_word) {
    // Must come before the ASCII case: the table would give DEL the word 0x0E7F, not the 0x0E08 of
    // Backspace.
    if (character == 0x7F) {
        key_word = backspace_key;
        return true;
    }
    if (character < 0x80) {
        key_word = key_word_for_byte(static_cast<uint8_t>(character));
        return true;
    }
    uint8_t byte = 0;
    if (!cp437_byte(character, byte)) return false;
    // A picture of the control range lands on its control byte: U+263A becomes byte 1 and so
    // 0x1E01, the same word as Ctrl-A.
    key_word = key_word_for_byte(byte);
    return true;
}

bool key_word_for_function_key(int number, uint16_t& key_word) {
    const int group = (number - 1) / 12;
    const int key = (number - 1) % 12;  // 0 = F1
    // First scan codes of F1-F10 and of F11-F12 for plain, Shift, Ctrl, Alt.
    constexpr std::array<std::array<uint8_t, 2>, 5> firsts = {
        {{59, 0x85}, {84, 0x87}, {94, 0x89}, {0, 0}, {104, 0x8B}}};
    // Numbers below 1 are turned away before the table is indexed, since they can make `group`
    // negative.
    if (number < 1 || group >= static_cast<int>(firsts.size()) || firsts[group][0] == 0) return false;
    // Number 24 is group 1, key 11: 0x87 + 11 - 10 = 0x88.
    const int scan = key < 10 ? firsts[group][0] + key : firsts[group][1] + key - 10;
    key_word = extended_key(static_cast<uint8_t>(scan));
    return true;
}

bool key_file_byte(KeyFileDecoder& decoder, uint8_t byte, uint16_t& key_word) {
    // Tested before the zero check, so a second 0 completes an extended key with scan code 0
    // instead of opening another pair.
    if (decoder.after_zero) {
        decoder.after_zero = false;
        key_word = extended_key(byte);
        return true;
    }
    if (byte == 0) {
        decoder.after_zero = true;
        return false;
    }
    key_word = key_word_for_byte(byte);
    return true;
}

}  // namespace posix
