#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/backend/line.h"
#include "tests/support/fake_line.h"

namespace test {

// The caller a door test serves: a fake line on one COM port, behind the door's own UART
// driver, so that what a test sees is what the line carries.
FakeLine& caller();

// A fresh caller on COM `port` (1-4), as the lines to start the machine with.
std::array<pc::backend::Line*, 4> caller_on(uint8_t port = 1);

// The caller's port opened as start-up opens it: the dispatcher at its program start, the
// internal driver, 2400 bits/s. The door state is left alone.
void open_caller_port();

// What the caller types reaches the UART at once, and the UART's interrupt puts it in the
// driver's receive ring: bytes that came in while the program was busy.
void caller_types(std::string_view bytes);

// What the caller typed and the program has not read yet, in the driver's ring or still on
// the line.
size_t caller_bytes_unread();

}  // namespace test
