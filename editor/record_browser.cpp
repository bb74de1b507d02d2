#include "editor/record_browser.h"

#include <string>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "door/terminal/output.h"
#include "door/terminal/startup.h"
#include "editor/editor_state.h"
#include "editor/field_editors.h"
#include "editor/record/file_exists.h"
#include "editor/record/last_call.h"
#include "editor/screen_helpers.h"
#include "runtime/program.h"
#include "runtime/upper_case.h"

namespace {

constexpr const char* control_file_name = "kavro.cfg";
constexpr const char* screen_file_name = "kv1.dat";

constexpr int light_cyan = 11, yellow = 14, blue = 1, black = 0;

// Each character here has a case in run_command. A new command needs both, as read_command drops
// any key that is not listed.
constexpr std::string_view command_keys = ",.ABCDEFGHIJQXY";

// An unknown letter gives an empty text, so a damaged byte is not shown at all.
std::string_view preference_text(char c) {
    switch (c) {
        case 'S': return "Straight";
        case 'B': return "Bisexual";
        case 'G': return "Gay";
        default: return "";
    }
}

std::string_view marital_status_text(char c) {
    switch (c) {
        case 'S': return "Single";
        case 'M': return "Married";
        case 'D': return "Divorced";
        case 'W': return "Widowed";
        default: return "";
    }
}

std::string_view gender_text(char c) {
    switch (c) {
        case 'M': return "Male";
        case 'F': return "Female";
        default: return "";
    }
}

void write_at(int16_t column, int16_t row, std::string_view text) {
    door_goto(column, row);
    door_write(text);
}

// A stored text as the screens show it: a control byte, which only a damaged file or
// another program can have put there, is shown as "." as typed ones are, so that nothing in
// a record can steer the caller's terminal.
std::string shown(std::string_view text) {
    std::string s(text);
    // The cast keeps bytes from 128 up: as a signed char they would be negative, count as below 32
    // and turn into dots.
    for (char& c : s)
        if (static_cast<uint8_t>(c) < 32 || c == 127) c = '.';
    return s;
}

void run_command(uint8_t key) {
    switch (key) {
        case ',': previous_record(); break;
        case '.': next_record(); break;
        case 'A': edit_first_name(); break;
        case 'B': edit_last_name(); break;
        case 'C': edit_alias(); break;
        case 'D': edit_last_call(); break;
        case 'E': edit_preference(); break;
        case 'F': edit_marital_status(); break;
        case 'G': edit_city(); break;
        case 'H': edit_gender(); break;
        case 'I': edit_state(); break;
        case 'J': reset_message_pointer(); break;
        case 'Q': quit_requested = true; break;
        case 'X': delete_record(); break;
        case 'Y': jump_to_record(); break;
        default: break;
    }
}

}  // namespace

// browse_user_file has no return after calling this, so it relies on halt ending the program;
// otherwise it would go on to a file that is missing or closed.
void end_without_users() {
    door_clear_screen();
    door_write("There are no users yet.  Please run Kavro first.");
    rt::halt(0);
}

void draw_record() {
    door_clear_screen();
    show_screen_file(screen_file, screen_file_name);

    door_goto(40, 2);
    set_foreground(yellow);
    set_background(blue);
    input_buffer = "RECORD NUMBER " + std::to_string(user_file.position()) + " OF " + std::to_string(user_file.count());
    door_write(input_buffer);
    set_background(black);
    set_foreground(light_cyan);

    const UserRecord& r = current_record;
    write_at(18, 4, shown(r.first_name));
    write_at(18, 5, shown(r.last_name));
    write_at(18, 7, shown(r.alias));
    write_at(18, 8, preference_text(r.preference));
    write_at(18, 9, shown(r.city));
    write_at(18, 10, shown(r.state));
    write_at(63, 7, last_call_text(r));
    write_at(63, 8, marital_status_text(r.marital_status));
    write_at(63, 9, gender_text(r.gender));
    write_at(63, 10, std::to_string(r.message_pointer.get()));
}

// Waits at a fixed spot until a listed key comes; others are dropped without a redraw. Letters are
// raised to upper case first, so "q" works as "Q".
uint8_t read_command() {
    door_goto(56, 13);
    for (;;) {
        const char key = rt::upper_case(static_cast<char>(door_read_key()));
        if (command_keys.find(key) != std::string_view::npos) return static_cast<uint8_t>(key);
    }
}

void usered_main() {
    door_startup(control_file_name);
    browse_user_file();
}

void browse_user_file() {
    door.ansi_local = true;
    quit_requested = false;
    rt::assign(screen_file, screen_file_name);

    // A purge that removed everyone may have erased the file while this node waited for it.
    if (!file_exists(user_file_name) || !user_file.open()) end_without_users();
    // A file that holds no whole record has no players either; reading one would stop the
    // program with an I/O error at every start.
    if (user_file.count() == 0) {
        user_file.close();
        end_without_users();
    }
    user_file.read_next(&current_record);

    while (!quit_requested) {
        draw_record();
        run_command(read_command());
    }
    user_file.close();
}
