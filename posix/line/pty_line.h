#pragma once
#include <cstdint>
#include <string>

#include "posix/line/pty_device.h"
#include "posix/line/stream_line.h"

namespace posix {

// A COM port wired to a new pseudo-terminal (pty:LINK) whose slave a terminal program such
// as picocom or minicom opens through the symbolic link at LINK. Once the program opens the
// port the line awaits the terminal program, as a tcp line awaits its caller, in the host's
// waits: a watch on the slave's node wakes them when it is opened. Carrier is "the slave is
// open", and the program closing it is a hang-up. The link goes at the end.
class PtyLine final : public StreamLine {
public:
    explicit PtyLine(pc::backend::Clock& line_clock, LineOptions options = {}) : StreamLine(line_clock, options) {}
    ~PtyLine() override;

    // Makes the pseudo-terminal and its link (a stale symbolic link there is replaced,
    // anything else refused). False, with a one-line message, when that cannot be done.
    bool open(const std::string& link, std::string& error);
    const std::string& slave_path() const { return pty.slave_path; }

    void set_dtr(bool on) override;
    bool awaiting_caller() override;
    std::string caller_address() const override;  // "pty LINK"
    int wait_fd() const override;
    int wake_within_ms() const override;
    void gather(short revents) override;
    // As every line's, the terminal program reading the rest within the same time, then the
    // pseudo-terminal closes and the link is removed.
    void finish() override;

private:
    // Attaches the slave's terminal program once it has the slave open.
    void answer_if_opened();
    void stop_answering();
    void wait_for_program_to_read(uint64_t deadline_ms);

    PtyDevice pty;
    bool port_opened = false;  // one caller: the line answers at the first open only
    bool answering = false;    // the open watch is on meanwhile
};

}  // namespace posix
