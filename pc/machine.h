#pragma once
#include "pc/backend/clock.h"
#include "pc/backend/console.h"
#include "pc/backend/file_system.h"
#include "pc/backend/line.h"
#include "pc/backend/machine_config.h"
#include "pc/backend/waiter.h"

namespace pc {

struct Backends {
    backend::Console* console = nullptr;  // none: nothing is drawn and no key arrives
    backend::FileSystem* files = nullptr;
    backend::Clock* clock = nullptr;
    backend::Waiter* waiter = nullptr;
    backend::MachineConfig config;
    backend::Line* lines[4] = {};  // COM1..COM4; none: nothing on that port
};

// Resets every part of the machine to its power-on state and installs the BIOS and DOS
// services over the given back ends. A program calls it once at start; a test before each
// case.
void machine_start(const Backends& backends);

backend::Console* console();
backend::FileSystem& files();
backend::Clock& clock();
backend::Waiter& waiter();
const backend::MachineConfig& config();
backend::Line* line(int com_index);  // 0 for COM1
// The line behind the COM port was asked to answer and its caller has not connected yet.
bool awaiting_caller(int com_index);

// Hands the current screen to the console.
void present_screen();

}  // namespace pc
