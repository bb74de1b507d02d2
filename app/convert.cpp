/*
 * Runs one conversion of users.dat: shell options are answered first, a leftover word refuses the
 * run, and only a bare command reaches convert_program through run_on_linux.
 */
#include "app/run_on_linux.h"
#include "tools/convert_main.h"

namespace {

constexpr posix::ProgramShell shell{
    "",
    "Converts users.dat in the current directory from the previous layout (1066-byte\n"
    "records) to the current one (1070-byte records) through newuser.dat; the old file stays\n"
    "as old.dat, and messages.dat, when there, is reset to two lines of 0. A users.dat that\n"
    "is not of the previous layout is refused with nothing changed. Takes no arguments.\n"
    "\n"
    "  -h, --help, -V, --version\n"
    "\n"
    "Settings: KAVRO_LOCK_WAIT (seconds to wait for a node's users.dat, default 60),\n"
    "KAVRO_LOG (a file for the reason of a failed run).\n",
    "kavro-convert"};

}  // namespace

int main(int argc, char** argv) {
    // Holds at least one word even when argc is 0, which the calls to front() and begin() + 1
    // further on rely on.
    const std::vector<std::string> command_line = command_line_of(argc, argv);
    if (const std::optional<int> answered = answered_at_shell(command_line, shell)) return *answered;
    // It takes none: whatever a sysop meant by one, converting anyway is not it.
    if (command_line.size() > 1)
        return posix::refuse_command_line(
            command_line.front(), "takes no arguments (given \"" + command_line[1] + "\"); nothing was changed");
    // WiredLines::none replaces run_on_linux's default, since a conversion talks to no caller; the
    // local screen keeps its default.
    return run_on_linux(command_line, convert_program, posix::WiredLines::none);
}
