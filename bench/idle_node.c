/* The floor of an idle node: a program that waits in poll() on its line (standard input, a
   connected socket), wakes once a second and writes 20 bytes to its terminal (standard
   output), as a status line that shows the seconds does; it ends when its line hangs up. */
#include <poll.h>
#include <unistd.h>

int main(void) {
    static const char row[20] = "\033[25;74H119:59     ";
    struct pollfd line = {0, POLLIN, 0};
    for (;;) {
        if (poll(&line, 1, 1000) < 0) return 1;
        if (line.revents) return 0;
        if (write(1, row, sizeof row) != (ssize_t)sizeof row) return 1;
    }
}
