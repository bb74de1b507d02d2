#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "pc/backend/console.h"
#include "posix/clock/poll_waiter.h"
#include "posix/console/curses_screen.h"
#include "posix/line/pty_device.h"

namespace posix {

// The sysop's screen on a new pseudo-terminal whose slave is linked at a path, for any
// terminal program (picocom, screen, socat) to attach to and leave as often as the sysop
// likes. While nobody is attached nothing is drawn and the waits poll only the watch for the
// slave being opened. Each attach takes up the console's curses screen again, which draws
// the whole screen at once; keys typed there are the sysop's. Output never blocks the door:
// curses writes into a pipe that is emptied into the master without waiting, and what the
// master does not take (a program that has stopped reading) is dropped; once there is room
// again, the whole screen is drawn anew. The master speaks packet mode, so that it tells when the
// program throws away what it had not read yet (setting its line raw with TCSAFLUSH, as
// terminal programs do once they have opened it): the whole screen is drawn again then.
class PtyConsole final : public pc::backend::Console, public WaitSource {
public:
    PtyConsole() = default;
    PtyConsole(const PtyConsole&) = delete;
    PtyConsole& operator=(const PtyConsole&) = delete;
    ~PtyConsole() override;

    // Makes the pseudo-terminal (80 x 25) and its link at `link` (a stale symbolic link is
    // replaced, anything else refused), drawn for the terminal `type` on each attach.
    // False, with a one-line message naming KAVRO_CONSOLE, when that cannot be done.
    bool open(const std::string& link, const std::string& type, bool monochrome, std::string& error);
    // Ends the attached screen, closes the pseudo-terminal and removes the link.
    void close();
    bool attached() const { return screen.is_open(); }
    const std::string& slave_path() const { return pty.slave_path; }

    void present(const pc::backend::ScreenView& screen) override;
    bool next_key(uint16_t& key_word) override;
    void beep() override { screen.beep(); }
    // A terminal program may attach at any moment.
    bool can_type() const override { return true; }

    int wait_fd() const override;
    short wait_events() const override;
    int wake_within_ms() const override;
    void gather(short revents) override;

private:
    void attach_if_opened();
    void attach();
    void detach();
    // Empties the pipe into the master; what does not fit is dropped.
    void send_output();
    void discard_output();
    // Reads the master's packets: keys go on to curses; true when the program flushed what
    // it had not read.
    bool take_packets();

    PtyDevice pty;
    std::string terminal_type;
    bool monochrome = false;
    int output_read = -1;    // the pipe's end that send_output() empties
    FILE* output = nullptr;  // the pipe's other end, curses' output
    FILE* input = nullptr;   // the keys pipe's end that curses reads
    int keys_write = -1;     // the keys pipe's other end, fed from the master's data packets
    CursesScreen screen;     // open while a terminal program is attached, else suspended
    bool stalled = false;    // output was dropped: redraw all once the master takes more
    std::deque<uint16_t> keys;
};

}  // namespace posix
