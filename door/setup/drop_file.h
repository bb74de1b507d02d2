#pragma once
#include <string>
#include <string_view>

#include "door/setup/door_state.h"

// Obtains the caller: runs the reader of the drop-file kind the control file and command
// line chose (or the local logon, or the maintenance identity), then upper-cases the names,
// sets ansi_color from the graphics mode and caps the minutes at MAXTIME.
void read_drop_file();

// The kind the control file's BBSTYPE keyword names; false for a keyword that names none.
bool drop_kind_named(std::string_view keyword, DropFileKind& kind);

// The drop file whose reader takes the COM port from it, for the BBS type the control file
// chose; empty for a type whose port comes from the control file or the command line.
std::string port_drop_file_name();
