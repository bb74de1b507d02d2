#pragma once
#include <csignal>

#include "posix/clock/poll_waiter.h"

namespace posix {

// The signals a BBS sends a door when the caller hangs up or the node shuts down: SIGHUP
// and SIGTERM. Each one sets a flag and writes a byte to a self-pipe whose read end is a
// wait source, so an idle wait that is blocking, or is about to block, wakes at once. The
// lines then report the carrier as gone, and the door ends through its own carrier-lost
// path: the exit handlers drain and close the port, and the host gives the terminal back
// (a stdio line's termios included). That is why the handler restores nothing itself and
// the program never exits from it.
//
// The handlers stay installed for as long as the object lives, which for a program is until
// the process ends: a second SIGHUP or SIGTERM while the door is already on its way out only
// sets the flag again, instead of killing the program half-way through its shutdown.
//
// SIGPIPE is ignored meanwhile: a caller who drops a socket or pipe makes the write fail
// with EPIPE, which the line reads as a hang-up, instead of killing the door.
//
// The signals' one handler is the fatal-signal registry's (posix/process/fatal_signals.h),
// which asks this object first. A signal handler reaches only static storage, so there is
// one hearer per process: while one object has the signals, another installs nothing.
class HangupSignals {
public:
    // Installs the handlers and the self-pipe, ignores SIGPIPE and adds the pipe to
    // `waiter`, which must outlive the object. Nothing is installed (and the signals keep
    // their dispositions) when the pipe cannot be made or another object has the signals.
    explicit HangupSignals(PollWaiter& waiter);
    HangupSignals(const HangupSignals&) = delete;
    HangupSignals& operator=(const HangupSignals&) = delete;
    // Stops hearing the signals (with nothing else in the registry they get back the
    // dispositions found at install), removes the wait source and closes the pipe.
    ~HangupSignals();

    bool installed() const { return holds_signals; }

    // From the moment the program opens a port for its caller, a hang-up signal is that
    // caller's. Before it (a local run, or start-up) nobody is on a line to hang up, and the
    // signal does what it did before install (ends the program, or is ignored under nohup),
    // once what a crash gives back is given back (posix/process/fatal_signals.h).
    void for_caller();

    // A hang-up signal has arrived since install: the carrier is gone.
    bool requested() const;

    // The self-pipe's wait source (its descriptor is -1 when nothing is installed).
    WaitSource& wait_source() { return source; }

private:
    // The wake-up bytes are taken once a wait has seen them; the flag stays.
    class WakeUp final : public WaitSource {
    public:
        int wait_fd() const override { return read_end; }
        void gather(short revents) override;

        int read_end = -1;
    };

    PollWaiter& waiter;
    WakeUp source;
    bool holds_signals = false;
    struct sigaction former_pipe {};
};

}  // namespace posix
