#pragma once
#include <string>

#include "posix/line/stream_line.h"

namespace posix {

// A COM port wired to a descriptor the program was started with, already connected (fd:N):
// the socket a BBS hands down to a door for its caller. Carrier from the start until the
// caller hangs up. At the end the descriptor stays open, with its flags as they were, for
// the BBS to go on with the call; only a line that owns it closes it.
class FdLine final : public StreamLine {
public:
    explicit FdLine(pc::backend::Clock& line_clock, LineOptions options = {}) : StreamLine(line_clock, options) {}

    // False, with a one-line message, when `fd` is not open for reading and writing.
    bool open(int fd, bool owned, std::string& error);
};

// A caller's connection handed down by number is a socket or a terminal; false, with a
// one-line message, for a number beyond the descriptors this process may have (its
// RLIMIT_NOFILE), a descriptor that is not open, or anything else.
bool check_caller_connection(int fd, std::string& error);

}  // namespace posix
