#pragma once

// Colour setters of the editor, through the toolkit.
void set_foreground(int color);  // 0-15
void set_background(int color);  // 0-7
