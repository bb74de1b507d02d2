#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/memory_file_system.h"

// What every fuzz target of the door set-up shares: a fresh fake machine for each input, with
// its files in memory, and the check that no text field of the door state holds more than
// its capacity.
namespace fuzz {

// The machine at power-on over an empty in-memory file system, the console started, the
// door state as door_startup leaves it for the control-file reader.
test::MemoryFileSystem& start_machine();

// Runs the procedure as a program (a setup error halts it); returns the exit code.
int run(void (*procedure)());

// Aborts, naming the field, when a text field of the door state is longer than its capacity
// (a length byte beyond it would make every later copy of the field read past its end).
void check_door_state();

// The input as bytes of text.
std::string_view text_of(const uint8_t* data, size_t size);

// The parameters of a command line as the shell splits it: at runs of spaces.
std::vector<std::string> split_parameters(std::string_view text);

}  // namespace fuzz
