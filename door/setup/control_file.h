#pragma once
#include <string_view>

// The sysop's configuration of the toolkit, with the command line read inside it: sets the
// reader's defaults, parses the options, reads `name` (or "morvik.ctl"), then applies the
// command line's logon override. A missing file or a bad BBSTYPE or STATUS ends the program
// with a setup error.
void read_control_file(std::string_view name);

// The defaults the control-file reader owns, set before it reads a line.
void set_control_file_defaults();
