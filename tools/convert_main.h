#pragma once
#include "editor/record/user_record.h"
#include "tools/old_user_record.h"

// convert: turns a user file of the previous layout into the current one, keeps the old
// file as old.dat and resets the game's message file. No arguments, nothing on the screen.

// Fills `r` from an old record: every field carried, the message pointer and the appended
// block zero.
void convert_record(const OldUserRecord& old, UserRecord& r);

void convert_main();

// The whole run of convert once the machine is up: the run-time's start, then convert_main.
void convert_program();
