#include <cstdint>

#include "door/terminal/key_input.h"
#include "door/terminal/output.h"
#include "editor/editor_state.h"
#include "editor/field_editors.h"
#include "editor/record/user_file_replace.h"
#include "editor/record_browser.h"
#include "editor/screen_helpers.h"
#include "runtime/shared_record_file.h"
#include "runtime/upper_case.h"

namespace {

constexpr int light_red = 12, white = 15;
constexpr const char* temp_file_name = "temp.dat";

bool confirmed() {
    blank_lines(2);
    set_foreground(light_red);
    door_write("Are you sure you want to delete this record? [");
    set_foreground(white);
    door_write("Y/N");
    set_foreground(light_red);
    door_write("] : ");
    for (;;) {
        const char key = rt::upper_case(static_cast<char>(door_read_key()));
        if (key == 'Y') return true;
        if (key == 'N') return false;
    }
}

}  // namespace

void delete_record() {
    if (!confirmed()) return;
    // While another node has the user file, no node may put a new one in its place: the other
    // would go on with a file that is no longer users.dat.
    if (!user_file.try_sole()) {
        refusal_line("The user file is in use on another node; try again later.");
        return;
    }
    const uint32_t deleted = user_file.position();
    const bool was_last = deleted == user_file.count();

    // The user file, read again from its first record, and temp.dat are passed through
    // whole, in large pieces.
    const uint32_t count =
        replace_user_file(user_file, user_file_name, temp_file_name,
                          [deleted](const UserRecord&, uint32_t number) { return number != deleted; });
    // The last player is gone and the user file with it: the game has no players now.
    if (count == 0) {
        user_file.close();
        end_without_users();
    }

    if (!user_file.open()) end_without_users();
    user_file.read(was_last ? count : deleted, &current_record);
}
