/*
 * Starts the user editor as a BBS door: the shell options are answered before the terminal or a
 * port is touched, and otherwise the whole command line goes to usered_program through
 * run_on_linux.
 */
#include "app/run_on_linux.h"
#include "editor/usered_main.h"

namespace {

constexpr posix::ProgramShell shell{
    "[node] [/Nnode] [/Pdir] [/L | /F] [/Bspeed] [/Cport] [/Mxx] [/R] [/V] [/W]",
    "The editor of users.dat in the current directory, run as a BBS door: for a caller on the\n"
    "line the drop file names, or at the console. Reads kavro.cfg (the BBS type, the sysop,\n"
    "the ports), the BBS's drop file in the /P directory, and the screen file kv1.dat.\n"
    "\n"
    "  node     a local logon's node number      /Nnode   the node number\n"
    "  /Pdir    where the drop file is           /L       a local logon    /F  a maintenance run\n"
    "  /Bspeed  the locked port speed            /Cport   the COM port\n"
    "  /Mxx     kavroxx.cfg instead of kavro.cfg /R RIP locally, /V no local screen, /W network idle\n"
    "  -h, --help, -V, --version\n"
    "\n"
    "Settings: KAVRO_COM1..KAVRO_COM4 (the line behind each port: stdio, fd:N, tcp:PORT,\n"
    "tty:DEVICE, pty:LINK), KAVRO_CONSOLE (the sysop's screen), KAVRO_LOG (a file for the\n"
    "reason of every end nobody chose), KAVRO_LOCK_WAIT; the manual page lists them all.\n",
    "kavro-usered"};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> command_line = command_line_of(argc, argv);
    if (const std::optional<int> answered = answered_at_shell(command_line, shell)) return *answered;
    // No word is refused here, so node numbers and slash options travel on unchanged for the door
    // to read. Both defaults of run_on_linux stand: the lines are wired, because a caller may be
    // on one, and the local screen is as set.
    return run_on_linux(command_line, usered_program);
}
