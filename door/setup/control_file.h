#pragma once

// The defaults the control-file reader owns, set before it reads a line.
void set_control_file_defaults();
