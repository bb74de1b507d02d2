#pragma once
#include <string_view>

#include "runtime/files.h"

// A text drop file read forward to the lines a reader uses; lines it skips are read and
// dropped, lines after the last one asked for are never read.
struct DropLines {
    rt::TextFile file;
    int lines_read = 0;
    rt::Text line;
};

// Opens drop_path + name; false when it cannot be opened.
bool open_drop_lines(DropLines& drop, std::string_view name);
// Line `number`, counted from 1 and not before the last one taken; past the end of the file
// an empty line. The text stays valid until the next call.
std::string_view drop_line(DropLines& drop, int number);
void close_drop_lines(DropLines& drop);
