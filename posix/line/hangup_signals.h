#pragma once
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
// The handlers stay installed until the process ends: a second SIGHUP or SIGTERM while the
// door is already on its way out only sets the flag again, instead of killing the program
// half-way through its shutdown.
//
// SIGPIPE is ignored for the whole process: a caller who drops a socket or pipe makes the
// write fail with EPIPE, which the line reads as a hang-up, instead of killing the door.

// Installs the handlers and the self-pipe, ignores SIGPIPE and adds the pipe as a wait
// source. Once, at host start; a second call does nothing. False when the pipe cannot be
// made (the signals then keep their former dispositions).
bool install_hangup_signals();

// Puts back the dispositions found at install, removes the wait source, closes the pipe and
// clears the flag. Between tests.
void remove_hangup_signals();

// From the moment the program opens a port for its caller, a hang-up signal is that
// caller's. Before it (a local run, or start-up) nobody is on a line to hang up, and the
// signal does what it did before install (ends the program, or is ignored under nohup),
// once the borrowed descriptors are given back.
void hangup_signals_for_caller();

// A hang-up signal has arrived since install: the carrier is gone.
bool hangup_requested();

// The self-pipe's wait source (its descriptor is -1 while the signals are not installed).
WaitSource& hangup_wait_source();

}  // namespace posix
