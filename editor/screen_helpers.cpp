#include "editor/screen_helpers.h"

#include "door/terminal/output.h"

void set_foreground(int color) { door_set_fg(color); }
void set_background(int color) { door_set_bg(color); }
