#pragma once
#include <string_view>

// Renders text on the local window, interpreting the ANSI sequences in it. Its state lives
// in the door state and carries over from one call to the next.
void ansi_write(std::string_view text);
void ansi_reset();
