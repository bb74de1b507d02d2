#include "door/terminal/chat.h"

#include <string_view>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "door/terminal/output.h"
#include "runtime/console.h"
#include "runtime/counted_string.h"

namespace {

constexpr int16_t banner_row = 19;
constexpr int16_t first_text_row = 20;
constexpr int16_t bottom_half_row = 22;
constexpr int16_t last_row = 24;
constexpr int last_text_column = 75;
constexpr int screen_columns = 80;
constexpr std::string_view marker = "\xAF";

constexpr uint8_t key_bs = 8;
constexpr uint8_t key_cr = 13;
constexpr uint8_t key_esc = 27;
constexpr uint8_t key_space = ' ';

constexpr int caller_color = 14;
constexpr int sysop_color = 11;

// With the local screen off the toolkit's cursor model only moves right, so the chat keeps
// its own: the caller's cursor as the plain-console rules move it for the bytes the chat
// writes. The caller's screen then gets the same bytes as with the local screen on.
struct ChatCursor {
    int col = 1, row = 1;
};
ChatCursor model;

void model_byte(uint8_t ch) {
    switch (ch) {
        case 7: break;
        case 8:
            if (model.col > 1) --model.col;
            break;
        case 10:
            if (model.row < last_row) ++model.row;
            break;
        case 13: model.col = 1; break;
        default:
            if (++model.col > screen_columns) {
                model.col = 1;
                if (model.row < last_row) ++model.row;
            }
    }
}

void chat_write(std::string_view text) {
    door_write(text);
    for (char ch : text) model_byte(static_cast<uint8_t>(ch));
}

void chat_write_line() {
    door_write_line("");
    model_byte(13);
    model_byte(10);
}

void chat_goto(int16_t column, int16_t row) {
    door_goto(column, row);
    model = {column, row};
}

int cursor_col() { return door.local_screen_off ? model.col : rt::where_x(); }
int cursor_row() { return door.local_screen_off ? model.row : rt::where_y(); }

}  // namespace

void clear_rows(int16_t column, int16_t first_row, int16_t last_row_to_clear) {
    for (int16_t row = first_row; row <= last_row_to_clear; ++row) {
        chat_goto(column, row);
        door_clear_eol();
    }
}

void chat_new_line(bool wrapped) {
    if (cursor_row() == last_row) {
        clear_rows(1, banner_row, bottom_half_row - 1);
        chat_goto(1, banner_row);
        chat_write(marker);
    } else if (wrapped) {
        chat_write_line();
    }
    if (cursor_row() == bottom_half_row) {
        clear_rows(1, bottom_half_row, last_row);
        chat_goto(1, bottom_half_row);
    }
}

void sysop_chat() {
    chat_goto(1, banner_row);
    door_set_colors(0, 6);
    chat_write(" The SYSOP wants to chat with you.       [ESC] to exit.");
    door_clear_eol();
    door_set_colors(7, 0);
    clear_rows(1, first_text_row, last_row);
    chat_goto(1, first_text_row);
    chat_write(marker);
    door_set_fg(sysop_color);

    bool previous_remote = false;
    int space_col = 0;
    rt::Text chat_word;
    uint8_t key;
    do {
        key = door_read_key();
        if (door.last_key_remote != previous_remote) {
            previous_remote = door.last_key_remote;
            door_set_fg(previous_remote ? caller_color : sysop_color);
        }
        const char ch = static_cast<char>(key);
        chat_write(std::string_view(&ch, 1));
        if (key == key_bs) {
            chat_write(" \b");
            chat_word.remove_last();
        } else if (key == key_cr) {
            if (cursor_row() > last_row - 1) {
                chat_new_line(false);
            } else {
                chat_write("\n");
                if (cursor_row() == bottom_half_row) chat_new_line(false);
                chat_write(marker);
            }
            space_col = 0;
            chat_word = "";
        } else if (key == key_space) {
            space_col = cursor_col();
            chat_word = "";
        } else {
            chat_word.append(ch);
        }
        if (cursor_col() > last_text_column) {
            // The line is full: the word being typed moves to the next line whole.
            if (space_col == 0) {
                chat_new_line(true);
            } else {
                while (cursor_col() > space_col) chat_write("\b \b");
                chat_new_line(true);
                chat_write(chat_word);
            }
        }
    } while (key != key_esc);
    // The closing ESC was a key, echoed like any other; the local interpreter must not take
    // it for the start of a sequence and eat the next text the application writes.
    door.esc_pending = false;
    door.esc_just_seen = false;
    door.esc_buffer = "";

    door_set_colors(7, 0);
    clear_rows(1, banner_row, last_row);
}
