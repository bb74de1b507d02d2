#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/counted_string.h"

namespace rt {

// The console unit: a text window on the 80 x 25 screen with a current text attribute,
// written as a plain console (CR, LF, BS, BEL, wrap at the right edge, scroll at the
// bottom), and the keyboard. Coordinates are 1-based and relative to the window.

void console_start();  // whole screen as the window, attribute 7, cursor from the BIOS

void window(int left, int top, int right, int bottom);  // absolute; ignored if invalid
int window_left();
int window_top();
int window_right();
int window_bottom();

int where_x();
int where_y();
void goto_xy(int x, int y);  // ignored outside the window

uint8_t text_attr();
void set_text_attr(uint8_t attribute);
void text_color(int color);       // 0-15, and 16-31 blinking
void text_background(int color);  // 0-7

void clear_screen();  // the window, cursor to its top-left corner
void clear_eol();     // from the cursor to the window's right edge

void console_write(std::string_view text);
void console_write_line(std::string_view text);

// While one lives, what console_write and console_write_line are given is drawn later, all
// at once: before anything else of the console is used, when it has grown to a few
// screens' worth, and when it goes. The screen then is as if each text had been drawn at
// once, for a fraction of the cost of a long list that scrolls line by line; so nothing may
// look at video memory meanwhile but through the console.
struct HeldConsoleOutput {
    HeldConsoleOutput();
    ~HeldConsoleOutput();
    HeldConsoleOutput(const HeldConsoleOutput&) = delete;
    HeldConsoleOutput& operator=(const HeldConsoleOutput&) = delete;
};

// False: characters and scrolling go through the video BIOS instead of video memory.
extern bool direct_video;

bool key_pressed();
char read_key();  // an extended key gives 0, then its scan code on the next call

// A line typed at the console with its own editing (backspace, Enter), echoed.
void console_read_line(Text& line, size_t max_length = 255);

}  // namespace rt
