#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files.h"

// What the set-up readers share: the integer conversion, the name split, the opening of a
// set-up text file, and the setup error on the sysop's screen.

// The exit code of a start the host cannot serve (no line for the caller the drop file
// names, nobody to type at a local logon), as the host refuses a setting it cannot serve.
constexpr int start_refused_exit_code = 2;

// Leading spaces skipped, an optional sign, then decimal digits or "$" and hexadecimal
// digits; anything else in the word, or an empty word, gives 0. The low 32 bits are kept; a
// field keeps the low bits of its own width.
int32_t setup_number(std::string_view word);

// Each space (and NUL, when asked) is dropped; the characters before the first one are the
// first name, every other character after it the last name.
struct SplitName {
    std::string first;
    std::string last;
};
SplitName split_name(std::string_view text, bool nul_separates = false);

// Opens a control or drop file for reading line by line; false when it cannot be opened.
// A bare LF ends a line too, as files written on Linux have it.
bool open_setup_file(rt::TextFile& file, std::string_view name);

// On the local screen only: two bells, "ERROR: " + text, two bells, a two-second wait.
void show_setup_error(std::string_view text);
// The same, then the program ends with exit code 0, `reason` (what is wrong; what to do)
// being the end's reason for the failure log.
[[noreturn]] void fail_setup(std::string_view text, std::string_view reason);
// fail_setup for a drop file that cannot be opened: the reason names the path the door
// tried, drop_path + name, as the host has it, and why.
[[noreturn]] void fail_drop_file(std::string_view text, std::string_view name);
