/*
 * Reads a drop file strictly forward, counting lines as it goes; door.drop_path must be set before
 * opening.
 */
#include "door/setup/drop_lines.h"

#include <string>

#include "door/setup/door_state.h"
#include "door/setup/setup_text.h"

bool open_drop_lines(DropLines& drop, std::string_view name) {
    drop.lines_read = 0;
    drop.line = "";
    return open_setup_file(drop.file, door.drop_path.str() + std::string(name));
}

std::string_view drop_line(DropLines& drop, int number) {
    while (drop.lines_read < number) {
        rt::read_line(drop.file, drop.line);
        ++drop.lines_read;
    }
    return drop.line.view();
}

void close_drop_lines(DropLines& drop) { rt::close(drop.file); }
