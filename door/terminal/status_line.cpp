#include "door/terminal/status_line.h"

// The status row is not drawn yet.
void status_refresh() {}

void toggle_help_line() {}
