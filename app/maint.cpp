/*
 * Runs the purge of users.dat or its dry run: shell options come first, then --dry-run, then the
 * day limit, and only a valid limit lets run_on_linux start one of the two programs.
 */
#include "app/run_on_linux.h"
#include "tools/maint_main.h"

namespace {

constexpr posix::ProgramShell shell{
    "[/Dnn] [--dry-run]",
    "Removes from users.dat in the current directory every player whose last call lies more\n"
    "than nn days back (60 when no argument is given), through Temp.Dat, and names each one.\n"
    "\n"
    "  /Dnn       the days, a whole number from -32768 to 32767 in one argument (/D30);\n"
    "             arguments without a valid /D are refused (exit code 64), nothing changed\n"
    "  --dry-run  lists the players the purge would remove and the counts; changes nothing\n"
    "  -h, --help, -V, --version\n"
    "\n"
    "On standard output each run leaves one line per removed player and the counts (after\n"
    "the screen, on a terminal). Settings: KAVRO_LOCK_WAIT (seconds to wait for a node's\n"
    "users.dat, default 60), KAVRO_LOG (a file for the reason of a failed run).\n",
    "kavro-maint"};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> command_line = command_line_of(argc, argv);
    if (const std::optional<int> answered = answered_at_shell(command_line, shell)) return *answered;
    // Not const, unlike in the other mains, because take_option works on the vector itself; it
    // comes first so that the day scan and the program see the words it leaves.
    const bool dry_run = posix::take_option(command_line, "--dry-run");
    // Refused before the screen is taken or a file opened.
    rt::set_command_line(command_line);
    // The scan is passed nothing, so the words must already be set in the runtime; run_on_linux
    // sets the same ones again.
    if (!scan_day_limit()) return posix::refuse_command_line(command_line.front(), day_limit_refusal());
    if (dry_run)
        return run_on_linux(command_line, maint_dry_run_program, posix::WiredLines::none, posix::LocalScreen::none);
    return run_on_linux(command_line, maint_program, posix::WiredLines::none);
}
