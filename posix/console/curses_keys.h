#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace posix {

// A curses key code (KEY_F(1), KEY_UP, ...) as the BIOS key word. False for a key the PC
// keyboard lacks.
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

}  // namespace posix
