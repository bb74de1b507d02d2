#include "posix/start/host_run_record.h"

#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "posix/codecs/cp437.h"

namespace posix {

void HostRunRecord::write_line(std::string_view line) {
    for (const char c : line) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 32 || byte == 127)
            held += '.';
        else
            append_utf8(held, cp437_glyph(byte));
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
