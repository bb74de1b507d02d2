#pragma once
#include <cstdint>

#include "runtime/counted_string.h"

// A line typed by the caller or the sysop, echoed to both sides, with backspace editing, an
// optional highlighted field, and answers stacked with ";" for the prompts that follow.
void door_read_line(rt::Text& answer, int16_t max_length, bool highlight);

uint8_t read_filtered_key();
rt::Text take_queued_answer();
