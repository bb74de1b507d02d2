#pragma once
#include <cstdint>
#include <string_view>

// Output to the caller and the sysop's screen. Texts longer than 255 characters are cut.

void door_write(std::string_view text);
void door_write_line(std::string_view text);
void door_clear_screen();
void door_clear_eol();
void door_goto(int16_t column, int16_t row);
void door_set_fg(int color);
void door_set_bg(int color);
void door_set_colors(int foreground, int background);

// Internal operations of the toolkit.
void door_send_remote(std::string_view text);
void local_write(std::string_view text);
void local_write_line(std::string_view text);
void local_text_color(int color);
void local_text_background(int color);

// The caller is gone: the sysop reads so on the local screen, and the door ends.
[[noreturn]] void carrier_lost_exit();
