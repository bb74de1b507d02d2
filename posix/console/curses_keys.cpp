/*
 * Turns curses key codes and raw escape sequences into BIOS key words. Function keys are worked
 * out by number and the other keys looked up in a table. A sequence is first matched to its curses
 * code and then takes that same path, so both kinds of input give the same word for the same key.
 * The tables are constant, so no call depends on an earlier one.
 */
#include "posix/console/curses_keys.h"

#include <curses.h>

#include "posix/codecs/key_tables.h"

namespace posix {
namespace {

struct CursesKey {
    int code;
    uint16_t key_word;
};

// Several codes may share a key word, but a code should appear once: the search stops at its first
// match.
constexpr CursesKey curses_keys[] = {
    {KEY_UP, extended_key(72)},
    {KEY_DOWN, extended_key(80)},
    {KEY_LEFT, extended_key(75)},
    {KEY_RIGHT, extended_key(77)},
    {KEY_HOME, extended_key(71)},
    {KEY_END, extended_key(79)},
    {KEY_PPAGE, extended_key(73)},
    {KEY_NPAGE, extended_key(81)},
    {KEY_IC, extended_key(82)},
    {KEY_DC, extended_key(83)},
    {KEY_BACKSPACE, backspace_key},
    {KEY_ENTER, enter_key},
    {KEY_BTAB, extended_key(0x0F)},
    // The keypad with Num Lock off, and the VT220 editing keys some terminals send for Home/End.
    {KEY_A1, extended_key(71)},
    {KEY_A3, extended_key(73)},
    {KEY_B2, extended_key(76)},
    {KEY_C1, extended_key(79)},
    {KEY_C3, extended_key(81)},
    {KEY_FIND, extended_key(71)},
    {KEY_SELECT, extended_key(79)},
    // Shifted cursor keys: the BIOS reports them as the plain keys.
    {KEY_SR, extended_key(72)},
    {KEY_SF, extended_key(80)},
    {KEY_SLEFT, extended_key(75)},
    {KEY_SRIGHT, extended_key(77)},
    {KEY_SHOME, extended_key(71)},
    {KEY_SEND, extended_key(79)},
    {KEY_SPREVIOUS, extended_key(73)},
    {KEY_SNEXT, extended_key(81)},
    {KEY_SIC, extended_key(82)},
    {KEY_SDC, extended_key(83)},
};

// Each code here needs a row in curses_keys or must be a function key, or key_word_for_sequence()
// fails even though the sequence matched.
constexpr KeySequence fallback_sequences[] = {
    {"\x1b[A", KEY_UP},      {"\x1b[B", KEY_DOWN},    {"\x1b[C", KEY_RIGHT},  {"\x1b[D", KEY_LEFT},
    {"\x1bOA", KEY_UP},      {"\x1bOB", KEY_DOWN},    {"\x1bOC", KEY_RIGHT},  {"\x1bOD", KEY_LEFT},
    {"\x1b[H", KEY_HOME},    {"\x1bOH", KEY_HOME},    {"\x1b[1~", KEY_HOME},  {"\x1b[7~", KEY_HOME},
    {"\x1b[F", KEY_END},     {"\x1bOF", KEY_END},     {"\x1b[4~", KEY_END},   {"\x1b[8~", KEY_END},
    {"\x1b[2~", KEY_IC},     {"\x1b[3~", KEY_DC},     {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},
    {"\x1b[Z", KEY_BTAB},    {"\x1bOP", KEY_F(1)},    {"\x1bOQ", KEY_F(2)},   {"\x1bOR", KEY_F(3)},
    {"\x1bOS", KEY_F(4)},    {"\x1b[11~", KEY_F(1)},  {"\x1b[12~", KEY_F(2)}, {"\x1b[13~", KEY_F(3)},
    {"\x1b[14~", KEY_F(4)},  {"\x1b[[A", KEY_F(1)},   {"\x1b[[B", KEY_F(2)},  {"\x1b[[C", KEY_F(3)},
    {"\x1b[[D", KEY_F(4)},   {"\x1b[[E", KEY_F(5)},   {"\x1b[15~", KEY_F(5)}, {"\x1b[17~", KEY_F(6)},
    {"\x1b[18~", KEY_F(7)},  {"\x1b[19~", KEY_F(8)},  {"\x1b[20~", KEY_F(9)}, {"\x1b[21~", KEY_F(10)},
    {"\x1b[23~", KEY_F(11)}, {"\x1b[24~", KEY_F(12)},
};

}  // namespace

bool key_word_for_curses_key(int code, uint16_t& key_word) {
    // KEY_F(n) is KEY_F0 + n, so KEY_F(5) passes on 5. KEY_F0 itself falls through to the table,
    // which has no row for it.
    if (code >= KEY_F(1) && code <= KEY_F(63)) return key_word_for_function_key(code - KEY_F0, key_word);
    for (const CursesKey& k : curses_keys) {
        if (k.code == code) {
            key_word = k.key_word;
            return true;
        }
    }
    return false;
}

// The span views static storage, so callers may keep it.
std::span<const KeySequence> fallback_key_sequences() { return fallback_sequences; }

bool key_word_for_sequence(std::string_view sequence, uint16_t& key_word) {
    // Only a whole sequence matches, never a prefix: "\x1b[15~" gives KEY_F(5), while "\x1b[15"
    // gives false and leaves key_word as it was.
    for (const KeySequence& k : fallback_sequences)
        if (k.sequence == sequence) return key_word_for_curses_key(k.curses_key, key_word);
    return false;
}

}  // namespace posix
