#pragma once

namespace posix {

// Descriptors the program is handed by whoever started it (standard I/O, a socket a BBS
// passes down) are theirs again when we end: their file status flags (the line makes them
// non-blocking) and, for a terminal we set raw, its settings go back as they were found.
// That happens when the line lets go, and on every other way out as well: at exit(), and
// on a fatal signal, so that a crash never leaves the BBS's terminal raw or its socket
// non-blocking.

// Remembers `fd` as it is now: its status flags and, with `terminal_settings`, its termios.
// A descriptor already borrowed keeps what was first remembered. The first borrow also
// registers the return at exit().
void borrow_descriptor(int fd, bool terminal_settings);

// Puts `fd` back as it was borrowed and forgets it; a descriptor not borrowed is left alone.
void return_descriptor(int fd);

// Every borrowed descriptor back as it was, and forgotten. Async-signal-safe.
void return_all_descriptors();

// From now on, until return_descriptor() has returned every one, a signal that ends the
// program returns the borrowed descriptors, in their place among what a crash gives back
// (posix/process/fatal_signals.h).
void return_descriptors_on_fatal_signals();

}  // namespace posix
