#pragma once
#include <string_view>

// True when a file of that name exists in the current directory; a directory does not
// count, hidden and read-only files do.
bool file_exists(std::string_view name);
