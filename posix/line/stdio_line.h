#pragma once
#include <string>

#include "posix/line/stream_line.h"

namespace posix {

// A COM port wired to standard input and output (stdio), as a BBS starts a native door on
// the caller's pty or socket. A terminal there is set raw for the run, so that every key
// arrives as typed and every byte leaves as sent, and is put back as it was found when the
// line lets go, at exit() and on a fatal signal (posix/line/borrowed_descriptors.h): the BBS
// never gets its terminal back raw. Carrier from the start until end of file, EIO or a
// hang-up; the descriptors stay open at the end.
class StdioLine final : public StreamLine {
public:
    explicit StdioLine(pc::backend::Clock& line_clock, LineOptions options = {}) : StreamLine(line_clock, options) {}

    // Bytes from `in`, bytes to `out`: standard input and output (0 and 1) for the door.
    // False, with a one-line message, when either is not open the way it is used.
    bool open(int in, int out, std::string& error);
};

}  // namespace posix
