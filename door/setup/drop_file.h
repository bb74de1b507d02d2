#pragma once

// Obtains the caller: runs the reader of the drop-file kind the control file and command
// line chose (or the local logon, or the maintenance identity), then upper-cases the names,
// sets ansi_color from the graphics mode and caps the minutes at MAXTIME.
void read_drop_file();
