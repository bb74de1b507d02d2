#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/files.h"

// Small operations the browser and the field editors share.
void set_foreground(int color);  // 0-15
void set_background(int color);  // 0-7

// Shows the text screen file, bound to `name`, line by line through the toolkit; leaves the
// colours light green on black.
void show_screen_file(rt::TextFile& screen, std::string_view name);

void blank_lines(int16_t count);
void pause_prompt();
// What a command could not do, for the caller to read before the screen is drawn again:
// two lines down from the command's prompt, the text in light red, a line, the pause.
void refusal_line(std::string_view text);
bool share_installed();
