#include "posix/line/stdio_line.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "posix/line/borrowed_descriptors.h"

namespace posix {
namespace {

std::string name_of(int fd) {
    if (fd == STDIN_FILENO) return "standard input";
    if (fd == STDOUT_FILENO) return "standard output";
    return "descriptor " + std::to_string(fd);
}

bool open_for(int fd, int access, const char* use, std::string& error) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        error = name_of(fd) + " is not open";
        return false;
    }
    if ((flags & O_ACCMODE) != access && (flags & O_ACCMODE) != O_RDWR) {
        error = name_of(fd) + " is not open for " + use;
        return false;
    }
    return true;
}

// The caller's terminal as a modem line: no echo, no line editing, no signals from keys,
// no translation either way.
void make_raw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return;
    cfmakeraw(&settings);
    settings.c_cflag |= CREAD;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &settings);
}

}  // namespace

bool StdioLine::open(int in, int out, std::string& error) {
    if (!open_for(in, O_RDONLY, "reading", error) || !open_for(out, O_WRONLY, "writing", error)) return false;
    // Both are remembered before either changes: they are often the one terminal.
    const bool in_terminal = isatty(in) == 1, out_terminal = isatty(out) == 1;
    borrow_descriptor(in, in_terminal);
    borrow_descriptor(out, out_terminal);
    attach(in, out, Holder::lender);
    if (in_terminal) make_raw(in);
    if (out_terminal) make_raw(out);
    return true;
}

}  // namespace posix
