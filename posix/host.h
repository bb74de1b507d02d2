#pragma once
#include "pc/backend/clock.h"
#include "pc/backend/console.h"
#include "pc/backend/file_system.h"
#include "pc/backend/line.h"
#include "pc/backend/machine_config.h"
#include "pc/backend/waiter.h"

namespace posix {

// The Linux back ends, built from the KAVRO_* environment and the process's terminal.
struct HostBackends {
    pc::backend::Console* console = nullptr;
    pc::backend::FileSystem* files = nullptr;
    pc::backend::Clock* clock = nullptr;
    pc::backend::Waiter* waiter = nullptr;
    pc::backend::MachineConfig config;
    pc::backend::Line* lines[4] = {};  // COM1..COM4; none where nothing is wired
};

// Which programs get the COM lines: the door serves its caller on them; the sysop's tools
// never touch them, so they run beside a door that holds its listener.
enum class HostLines { wired, none };

HostBackends host_start(HostLines lines = HostLines::wired);

// At every exit: draws the final screen, lets the lines' held output leave and closes them,
// writes KAVRO_SCREEN_DUMP, gives the terminal back.
void host_finish(const pc::backend::ScreenView& final_screen);

}  // namespace posix
