#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/backend/machine_config.h"
#include "posix/codecs/line_options.h"
#include "posix/files/file_system.h"

namespace posix {

// Where the sysop's screen is drawn: a terminal device, a new pseudo-terminal that terminal
// programs attach to and leave as they like, or nowhere.
enum class ConsoleKind { terminal, pty, headless };

enum class LineKind { none, stdio, fd, tcp, tty, pty };

// What one COM port is wired to (KAVRO_COM1..KAVRO_COM4): the kind, what that kind needs,
// and how the line treats its bytes.
struct LineSettings {
    LineKind kind = LineKind::none;
    std::string host;   // tcp: the address to listen on
    uint16_t port = 0;  // tcp
    int fd = -1;        // fd: the descriptor handed down
    std::string path;   // tty: the device; pty: where the link to the slave goes
    LineOptions options;
};

// What the host takes from the environment: the KAVRO_* settings and TERM.
struct StartSettings {
    pc::backend::MachineConfig machine;
    ConsoleKind console = ConsoleKind::headless;
    std::string console_device;  // terminal: the device, "/dev/tty" the controlling one; pty: the link
    // The type KAVRO_CONSOLE's terminal is drawn for; empty: TERM, or for a pty the default type.
    std::string console_term;
    // TERM: the type of the terminal the program was started on.
    std::string terminal;
    // A local call hands standard I/O's terminal to the sysop: the console was left off it
    // only because a line might have had the caller there.
    bool local_call_takes_standard_io = false;
    std::string keyboard;               // the headless console's key file (KAVRO_KEYBOARD)
    std::string screen_dump;            // where the final screen is written (KAVRO_SCREEN_DUMP)
    std::string failure_log;            // where the reasons for an end are appended (KAVRO_LOG)
    DriveRoots drive_roots;             // KAVRO_DRIVE_A .. KAVRO_DRIVE_Z
    std::array<LineSettings, 4> lines;  // COM1..COM4
};

// A setting's value in a message, shown as the failure log shows a text from outside and
// cut where a value is long (pc/backend/failure_log.h), so that what the message says after
// it stays on the line.
std::string shown_value(std::string_view value);

// One COM port's wiring as KAVRO_COMn gives it ("fd:3,telnet"), into lines[com_index].
// False, with what is wrong, for a text that is not understood or a line wired to what
// another port's line already has; the lines are then as they were.
bool read_line_setting(const std::string& text, size_t com_index, std::array<LineSettings, 4>& lines,
                       std::string& error);

// A variable's value, or null when it is not set.
using Environment = std::function<const char*(const char* name)>;

// Fills `settings` from the environment. An unset or empty variable takes its default.
// Whether standard input and output are terminals, and whether a line is wired to them,
// decides the default console. False, with a one-line message naming the variable, for a
// value that is not understood or a line wired to what another line already has; KAVRO_LOG
// is read first, so that even then the refusal can be logged.
bool read_start_settings(const Environment& environment, bool stdin_is_terminal, bool stdout_is_terminal,
                         StartSettings& settings, std::string& error);

}  // namespace posix
