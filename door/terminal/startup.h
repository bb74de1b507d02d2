#pragma once
#include <string_view>

// Turns the program into a door: state, set-up files, port, terminal check, environment
// report; installs door_exit_handler.
void door_startup(std::string_view control_file_name);

// Asks the caller's terminal whether it speaks RIP; true when it answers so. Never asks in
// a local run.
bool rip_detect();

// Runs at every end of the program: closes the port, restores the text mode and the cursor,
// then hands over to the exit handler installed before.
void door_exit_handler();
