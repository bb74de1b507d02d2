#include "posix/start/host_run_record.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "posix/codecs/cp437.h"

namespace posix {
namespace {

constexpr size_t block = 16384;

}  // namespace

void HostRunRecord::write_line(std::string_view line) {
    if (broken) return;
    // Room for a block and the line that completes it, had once, so that a large file's
    // account costs no more memory than a small one's.
    if (pending.capacity() < 2 * block) pending.reserve(2 * block);
    // Plain ASCII, most of any line, goes over as it is, a run at a time.
    const auto ascii = [](char c) { return c >= 32 && c < 127; };
    for (size_t i = 0; i < line.size();) {
        size_t run = i;
        while (run < line.size() && ascii(line[run])) ++run;
        pending.append(line.substr(i, run - i));
        if (run == line.size()) break;
        const auto byte = static_cast<uint8_t>(line[run]);
        if (byte < 32 || byte == 127)
            pending += '.';
        else
            append_utf8(pending, cp437_glyph(byte));
        i = run + 1;
    }
    pending += '\n';
    if (!holding && pending.size() >= block) flush();
}

void HostRunRecord::finish() {
    holding = false;
    flush();
}

void HostRunRecord::flush() {
    if (pending.empty() || broken) return;
    // A reader that went away costs the account, never the run half way through its file.
    std::signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < pending.size()) {
        const ssize_t n = ::write(output_fd, pending.data() + done, pending.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fprintf(stderr, "standard output: %s; the run's account is incomplete\n",
                         n < 0 ? std::strerror(errno) : "nothing written");
            broken = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    pending.clear();
}

}  // namespace posix
