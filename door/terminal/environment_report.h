#pragma once
#include <string_view>

// The start-up report on the sysop's screen: the multitasker found and the serial driver's
// identification.
void show_environment(std::string_view driver_id);
