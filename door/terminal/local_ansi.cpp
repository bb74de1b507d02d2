#include "door/terminal/local_ansi.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "door/setup/door_state.h"
#include "pc/video.h"
#include "runtime/console.h"

namespace {

// PC colours by ANSI colour digit.
constexpr std::array<int, 8> normal{0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 8> bright{8, 12, 10, 14, 9, 13, 11, 15};

constexpr std::string_view terminators{
    "\x0e"
    "ABCDHJKfkmsu"};

constexpr char form_feed = 12;
constexpr char tab = 9;
constexpr char escape = 27;

// What one "m"/"J" sequence has carried so far; its post-processing depends on it.
struct SgrSeen {
    bool reset = false;
    bool foreground = false;
    bool background = false;
    bool any = false;
};

bool is_terminator(char ch) { return terminators.find(ch) != std::string_view::npos; }

// Positions in a sequence count from 1, its "[" being position 1.
bool digit_at(std::string_view sequence, size_t position) {
    if (position < 1 || position > sequence.size()) return false;
    const char ch = sequence[position - 1];
    return ch >= '0' && ch <= '9';
}

size_t digits_at(std::string_view sequence, size_t position) {
    if (!digit_at(sequence, position)) return 0;
    return digit_at(sequence, position + 1) ? 2 : 1;
}

// A parameter is at most two digits long; a third one starts the next.
int number_at(std::string_view sequence, size_t position, int fallback) {
    const size_t digits = digits_at(sequence, position);
    if (digits == 0) return fallback;
    const int first = sequence[position - 1] - '0';
    return digits == 1 ? first : first * 10 + (sequence[position] - '0');
}

// The interpreter sets the attribute itself, whatever the door's colour settings say.
void set_foreground(int color, bool blinking) { rt::text_color(blinking ? color + 16 : color); }

int last_fg() { return door.sgr_last_fg; }

void ansi_apply_param(int param, SgrSeen& seen) {
    if (param == 0) {
        seen.reset = true;
        seen.any = true;
        door.sgr_bold = false;
        door.sgr_blink = false;
    } else if (param == 1) {
        door.sgr_bold = true;
    } else if (param == 2) {
        rt::clear_screen();
        seen.any = true;
    } else if (param == 5) {
        door.sgr_blink = true;
        seen.any = true;
    } else if (param >= 30 && param <= 37) {
        const int digit = param - 30;
        door.sgr_last_fg = static_cast<int16_t>(digit);
        seen.foreground = true;
        seen.any = true;
        set_foreground(door.sgr_bold ? bright[digit] : normal[digit], door.sgr_blink);
    } else if (param >= 40 && param <= 47) {
        rt::text_background(normal[param - 40]);
        seen.background = true;
        seen.any = true;
    }
}

void sgr_sequence(std::string_view sequence) {
    SgrSeen seen;
    // After a number the walk steps past its first digit and one byte more: that byte is
    // the separator of a one-digit number, or the second digit of a two-digit one.
    for (size_t position = 2; position < sequence.size(); ++position) {
        if (digit_at(sequence, position)) {
            ansi_apply_param(number_at(sequence, position, 0), seen);
            ++position;
        }
    }

    // Bold and blink outlive the sequence, so a colour not restated here must still show
    // them; the order of these steps decides what the odd sequences look like.
    if (seen.reset) {
        if (!seen.foreground && !seen.background) {
            set_foreground(7, false);
            rt::text_background(0);
            door.sgr_last_fg = 7;
        }
        if (seen.background && !seen.foreground) {
            set_foreground(7, false);
            door.sgr_last_fg = 7;
        }
        if (door.sgr_bold && !seen.foreground) set_foreground(bright[last_fg()], false);
        if (door.sgr_blink && !seen.foreground) set_foreground(normal[last_fg()], true);
        if (door.sgr_bold && door.sgr_blink && !seen.foreground) set_foreground(bright[last_fg()], true);
        if (seen.foreground && !seen.background) rt::text_background(0);
    }
    if (!seen.any) set_foreground(bright[last_fg()], false);
    if (!seen.foreground) {
        if (door.sgr_bold)
            set_foreground(bright[last_fg()], door.sgr_blink);
        else if (door.sgr_blink)
            set_foreground(normal[last_fg()], true);
    }
}

void ansi_do_sequence(std::string_view sequence) {
    const int col = rt::where_x(), row = rt::where_y();
    // A sequence cut at the buffer's capacity has lost its terminator and does nothing.
    switch (sequence.back()) {
        case 'K':
        case 'k': rt::clear_eol(); break;
        case 's':
            door.saved_col = static_cast<int16_t>(col);
            door.saved_row = static_cast<int16_t>(row);
            break;
        case 'u':
            // Until a save the position is 0, 0, which the window ignores.
            rt::goto_xy(door.saved_col, door.saved_row);
            break;
        case 'C': {
            const int n = number_at(sequence, 2, 1);
            if (col + n <= pc::screen_columns) rt::goto_xy(col + n, row);
            break;
        }
        case 'D': {
            const int n = number_at(sequence, 2, 1);
            if (col - n >= 1) rt::goto_xy(col - n, row);
            break;
        }
        case 'A': {
            const int n = number_at(sequence, 2, 1);
            if (row - n >= 1) rt::goto_xy(col, row - n);
            break;
        }
        case 'B': {
            const int n = number_at(sequence, 2, 1);
            if (row + n <= pc::screen_rows) rt::goto_xy(col, row + n);
            break;
        }
        case 'H':
        case 'f': {
            const int new_row = number_at(sequence, 2, 1);
            const size_t column_at = 3 + digits_at(sequence, 2);
            const int new_col = column_at < sequence.size() ? number_at(sequence, column_at, 1) : 1;
            rt::goto_xy(new_col, new_row);
            break;
        }
        case 'm':
        case 'J': sgr_sequence(sequence); break;
        case '\x0e':
            rt::console_write(sequence);
            rt::console_write("\r\n");
            break;
        default: break;
    }
}

void abandon_sequence() {
    door.esc_pending = false;
    door.esc_buffer = "";
}

}  // namespace

void ansi_write(std::string_view text) {
    for (const char ch : text) {
        if (ch == form_feed) {
            rt::clear_screen();
        } else if (ch == tab) {
            do rt::console_write(" ");
            while (rt::where_x() % 8 != 0);
        } else if (ch == escape) {
            door.esc_pending = true;
            door.esc_just_seen = true;
        } else if (!door.esc_pending) {
            rt::console_write(std::string_view(&ch, 1));
        } else if (door.esc_just_seen && ch != '[') {
            // Not a sequence after all: the ESC shows as its glyph, the byte after it is lost.
            abandon_sequence();
            door.sgr_bold = false;
            door.sgr_blink = false;
            rt::console_write(std::string_view(&escape, 1));
        } else {
            door.esc_just_seen = false;
            door.esc_buffer.append(ch);
            if (ch == '\r') {
                abandon_sequence();
            } else if (is_terminator(ch)) {
                door.esc_pending = false;
                ansi_do_sequence(door.esc_buffer.view());
                door.esc_buffer = "";
            }
        }
    }
}

void ansi_reset() {
    door.esc_pending = false;
    door.esc_buffer = "";
    door.sgr_bold = false;
    door.sgr_blink = false;
}
