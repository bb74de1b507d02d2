#pragma once
#include <string_view>

namespace rt {

// The exit-handler chain: `exit_proc` is the handler to run when the program ends. A
// handler that installs itself saves the previous value and puts it back when it runs, so
// that the earlier handler runs next.
using ExitProc = void (*)();
extern ExitProc exit_proc;

// The one way a program ends: unwinds to run_program with the exit code.
[[noreturn]] void halt(int code);

// True from the moment the program starts to end by halt: while it unwinds and while its
// exit handlers run.
bool halting();

// The code the program is ending with; meaningful inside exit handlers.
int exit_code();

// Runs a program's main procedure; returning from it ends with code 0. Runs the exit
// handlers and returns the exit code.
int run_program(void (*main_procedure)());

// The run-time's numbered I/O error: a one-line message naming the number on the console,
// then the program ends with the number as its exit code. `file`, the name the program
// gave the file, goes only into the reason on the failure log, as the host has it and with
// the cause it knows.
[[noreturn]] void io_error(int code, std::string_view file = {});
std::string_view io_error_name(int code);

}  // namespace rt
