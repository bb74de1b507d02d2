/*
 * Four kinds of input (terminal characters, curses key codes, raw escape sequences and the bytes
 * of a keyboard file) become 16-bit key words here. Characters and file bytes end in the ASCII
 * scan code table, while escape sequences are first matched to a curses code and then take the
 * same path as a key curses recognised itself. Functions that can fail return false and leave the
 * caller's key word untouched. No state is kept between calls except the flag in the decoder that
 * the caller passes in.
 */
#include "posix/key_decoder.h"

#include <array>
#include <curses.h>

#include "posix/cp437.h"

namespace posix {
namespace {

constexpr uint16_t word(uint8_t scan_code, uint8_t character = 0) {
    return static_cast<uint16_t>(scan_code << 8 | character);
}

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

// The key word is 0x0E08, shared by the DEL character and the curses backspace code so that both
// look the same to the machine.
constexpr uint16_t backspace = word(0x0E, 0x08);

struct CursesKey {
    int code;
    uint16_t key_word;
};

// Searched in order and the first match wins. KEY_F codes would never be found here, because the
// lookup sends them to the arithmetic in function_key_word first.
constexpr CursesKey curses_keys[] = {
    {KEY_UP, word(72)},       {KEY_DOWN, word(80)},    {KEY_LEFT, word(75)},     {KEY_RIGHT, word(77)},
    {KEY_HOME, word(71)},     {KEY_END, word(79)},     {KEY_PPAGE, word(73)},    {KEY_NPAGE, word(81)},
    {KEY_IC, word(82)},       {KEY_DC, word(83)},      {KEY_BACKSPACE, backspace}, {KEY_ENTER, word(0x1C, 13)},
    {KEY_BTAB, word(0x0F)},
    // The keypad with Num Lock off, and the VT220 editing keys some terminals send for Home/End.
    {KEY_A1, word(71)},       {KEY_A3, word(73)},      {KEY_B2, word(76)},       {KEY_C1, word(79)},
    {KEY_C3, word(81)},       {KEY_FIND, word(71)},    {KEY_SELECT, word(79)},
    // Shifted cursor keys: the BIOS reports them as the plain keys.
    {KEY_SR, word(72)},       {KEY_SF, word(80)},      {KEY_SLEFT, word(75)},    {KEY_SRIGHT, word(77)},
    {KEY_SHOME, word(71)},    {KEY_SEND, word(79)},    {KEY_SPREVIOUS, word(73)}, {KEY_SNEXT, word(81)},
    {KEY_SIC, word(82)},      {KEY_SDC, word(83)},
};

// Function keys as curses numbers them on the xterm family: F1-F12, then with Shift
// (13-24), Ctrl (25-36), Ctrl-Shift (37-48, which the PC lacks) and Alt (49-60).
bool function_key_word(int number, uint16_t& key_word) {
    // Number 26 gives group 2 and key 1, so Ctrl-F2 is 94 + 1 = 95. Number 24 gives group 1 and
    // key 11, so Shift-F12 is 0x87 + 11 - 10 = 0x88.
    const int group = (number - 1) / 12;
    const int key = (number - 1) % 12;  // 0 = F1
    // First scan codes of F1-F10 and of F11-F12 for plain, Shift, Ctrl, Alt.
    constexpr std::array<std::array<uint8_t, 2>, 5> firsts = {{{59, 0x85}, {84, 0x87}, {94, 0x89}, {0, 0}, {104, 0x8B}}};
    // The size test must come before the indexing: 61 to 63 give group 5, past the end of the
    // table. A first scan code of 0 marks the Ctrl-Shift group, which is refused.
    if (number < 1 || group >= static_cast<int>(firsts.size()) || firsts[group][0] == 0) return false;
    const int scan = key < 10 ? firsts[group][0] + key : firsts[group][1] + key - 10;
    key_word = word(static_cast<uint8_t>(scan));
    return true;
}

// In a new entry, the character after \x1b must not be a hex digit, or the compiler would read it
// as part of the escape.
constexpr KeySequence fallback_sequences[] = {
    {"\x1b[A", KEY_UP},     {"\x1b[B", KEY_DOWN},   {"\x1b[C", KEY_RIGHT},  {"\x1b[D", KEY_LEFT},
    {"\x1bOA", KEY_UP},     {"\x1bOB", KEY_DOWN},   {"\x1bOC", KEY_RIGHT},  {"\x1bOD", KEY_LEFT},
    {"\x1b[H", KEY_HOME},   {"\x1bOH", KEY_HOME},   {"\x1b[1~", KEY_HOME},  {"\x1b[7~", KEY_HOME},
    {"\x1b[F", KEY_END},    {"\x1bOF", KEY_END},    {"\x1b[4~", KEY_END},   {"\x1b[8~", KEY_END},
    {"\x1b[2~", KEY_IC},    {"\x1b[3~", KEY_DC},    {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},
    {"\x1b[Z", KEY_BTAB},
    {"\x1bOP", KEY_F(1)},   {"\x1bOQ", KEY_F(2)},   {"\x1bOR", KEY_F(3)},   {"\x1bOS", KEY_F(4)},
    {"\x1b[11~", KEY_F(1)}, {"\x1b[12~", KEY_F(2)}, {"\x1b[13~", KEY_F(3)}, {"\x1b[14~", KEY_F(4)},
    {"\x1b[[A", KEY_F(1)},  {"\x1b[[B", KEY_F(2)},  {"\x1b[[C", KEY_F(3)},  {"\x1b[[D", KEY_F(4)},
    {"\x1b[[E", KEY_F(5)},  {"\x1b[15~", KEY_F(5)}, {"\x1b[17~", KEY_F(6)}, {"\x1b[18~", KEY_F(7)},
    {"\x1b[19~", KEY_F(8)}, {"\x1b[20~", KEY_F(9)}, {"\x1b[21~", KEY_F(10)}, {"\x1b[23~", KEY_F(11)},
    {"\x1b[24~", KEY_F(12)},
};

}  // namespace

uint16_t key_word_for_byte(uint8_t byte) {
    if (byte >= ascii_scan_codes.size()) return byte;
    return word(ascii_scan_codes[byte], byte);
}

bool key_word_for_character(char32_t character, uint16_t& key_word) {
    // Caught before the table, which would turn 127 into 0x0E7F; key_word_for_byte still gives
    // that for a plain byte.
    if (character == 0x7F) {
        key_word = backspace;
        return true;
    }
    // Control characters pass through unchanged, so a line feed becomes 0x240A (Ctrl-J), not
    // Enter.
    if (character < 0x80) {
        key_word = key_word_for_byte(static_cast<uint8_t>(character));
        return true;
    }
    // For example, é is byte 0x82 in code page 437 and becomes 0x0082, with no scan code.
    uint8_t byte = 0;
    if (!cp437_byte(character, byte)) return false;
    key_word = key_word_for_byte(byte);
    return true;
}

bool key_word_for_curses_key(int code, uint16_t& key_word) {
    if (code >= KEY_F(1) && code <= KEY_F(63)) return function_key_word(code - KEY_F0, key_word);
    for (const CursesKey& k : curses_keys) {
        if (k.code == code) {
            key_word = k.key_word;
            return true;
        }
    }
    return false;
}

std::span<const KeySequence> fallback_key_sequences() { return fallback_sequences; }

bool key_word_for_sequence(std::string_view sequence, uint16_t& key_word) {
    // Only a whole sequence matches. A prefix gives false just as an unknown sequence does, so the
    // caller must collect all of it first.
    for (const KeySequence& k : fallback_sequences)
        if (k.sequence == sequence) return key_word_for_curses_key(k.curses_key, key_word);
    return false;
}

bool key_file_byte(KeyFileDecoder& decoder, uint8_t byte, uint16_t& key_word) {
    // Tested before the zero check, so that a second 0 completes the key instead of starting
    // another. The bytes 0, 59 give 0x3B00, which is F1.
    if (decoder.after_zero) {
        decoder.after_zero = false;
        key_word = word(byte);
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
