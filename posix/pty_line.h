#pragma once
#include <chrono>
#include <string>

#include "posix/pty_device.h"
#include "posix/stream_line.h"

namespace posix {

// A COM port wired to a new pseudo-terminal (pty:LINK) whose slave a terminal program such
// as picocom or minicom opens through the symbolic link at LINK. Opening the port waits for
// the terminal program to open the slave, as a tcp line waits for its caller; carrier is
// "the slave is open", and the program closing it is a hang-up. The link goes at the end.
class PtyLine final : public StreamLine {
public:
    explicit PtyLine(LineOptions options = {}) : StreamLine(options) {}
    ~PtyLine() override;

    // Makes the pseudo-terminal and its link (a stale symbolic link there is replaced,
    // anything else refused). False, with a one-line message, when that cannot be done.
    bool open(const std::string& link, std::string& error);
    const std::string& slave_path() const { return pty.slave_path; }

    void set_dtr(bool on) override;
    // As every line's, the terminal program reading the rest within the same time, then the
    // pseudo-terminal closes and the link is removed.
    void finish() override;

private:
    void wait_for_terminal_program();
    void wait_for_program_to_read(std::chrono::steady_clock::time_point deadline);

    PtyDevice pty;
    bool port_opened = false;  // one caller: the wait happens at the first open only
};

}  // namespace posix
