#pragma once

// The sysop's status row and the caller's time limit.
void status_refresh();
void toggle_help_line();
