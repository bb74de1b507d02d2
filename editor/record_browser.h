#pragma once
#include <cstdint>

// The main program of usered: door start-up, then one record at a time over the screen
// file until the sysop quits.
void usered_main();

// Everything after the door's start-up: the user file opened, then the browse loop until Q.
void browse_user_file();

void draw_record();
uint8_t read_command();  // an upper-cased command key

// The game has no players: says so and ends the program with exit code 0.
[[noreturn]] void end_without_users();
