#include "posix/start/host_run_record.h"

#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "posix/codecs/cp437.h"

namespace posix {

void HostRunRecord::write_line(std::string_view line) {
    // Plain ASCII, most of any line, goes over as it is, a run at a time.
    const auto ascii = [](char c) { return c >= 32 && c < 127; };
    for (size_t i = 0; i < line.size();) {
        size_t run = i;
        while (run < line.size() && ascii(line[run])) ++run;
        held.append(line.substr(i, run - i));
        if (run == line.size()) break;
        const auto byte = static_cast<uint8_t>(line[run]);
        if (byte < 32 || byte == 127)
            held += '.';
        else
            append_utf8(held, cp437_glyph(byte));
        i = run + 1;
    }
    held += '\n';
}

void HostRunRecord::finish() {
    if (held.empty()) return;
    // A reader that went away costs the account, not the exit code of a run that is done.
    std::signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < held.size()) {
        const ssize_t n = ::write(output_fd, held.data() + done, held.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fprintf(stderr, "standard output: %s; the run's account is incomplete\n",
                         n < 0 ? std::strerror(errno) : "nothing written");
            break;
        }
        done += static_cast<size_t>(n);
    }
    held.clear();
}

}  // namespace posix
