#pragma once
#include <string>
#include <vector>

#include "runtime/counted_string.h"

namespace rt {

// The program's command line: its name, then the arguments as the shell split them. The
// program's main hands it over from argv before the program runs.
void set_command_line(std::vector<std::string> words);

int param_count();      // the arguments, without the program's name
Text param_str(int i);  // argument i from 1, 0 the program's name; empty outside the range

}  // namespace rt
