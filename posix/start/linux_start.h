#pragma once
#include <array>
#include <memory>
#include <optional>

#include "pc/backend/backends.h"
#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/console/headless_console.h"
#include "posix/console/terminal_console.h"
#include "posix/files/file_system.h"
#include "posix/line/stream_line.h"
#include "posix/start/start_settings.h"

namespace posix {

// Which programs get the COM lines: the door serves its caller on them; the sysop's tools
// never touch them, so they run beside a door that holds its listener.
enum class WiredLines { wired, none };

// The Linux back ends of one program, built from the KAVRO_* environment and the process's
// terminal, and everything they own until the program ends.
class LinuxStart {
public:
    // A setting that is not understood, or a line or console that cannot be had, refuses
    // the start: a one-line message and exit code 2.
    explicit LinuxStart(WiredLines lines = WiredLines::wired);
    LinuxStart(const LinuxStart&) = delete;
    LinuxStart& operator=(const LinuxStart&) = delete;

    const pc::Backends& backends() const { return installed; }

    // At every exit: draws the final screen, lets the lines' held output leave and closes
    // them, writes KAVRO_SCREEN_DUMP, gives the terminal back.
    void finish(const pc::backend::ScreenView& final_screen);

private:
    StartSettings settings;
    SystemClock system_clock;
    PollWaiter poll_waiter;
    std::unique_ptr<PosixFileSystem> file_system;
    std::unique_ptr<TerminalConsole> terminal;
    std::unique_ptr<HeadlessConsole> headless;
    std::array<std::unique_ptr<StreamLine>, 4> stream_lines;
    pc::Backends installed;
};

}  // namespace posix
