#pragma once

namespace posix {

// The one set of handlers for the signals that end a program: SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGINT, SIGQUIT, SIGHUP and SIGTERM. What a crash must give back (the
// sysop's terminal, the descriptors a BBS handed us) registers here, and the handler runs it
// in the one order below, whichever was registered first; then the signal does what it did
// before the handlers went in: the default ends the program, a handler installed earlier (a
// sanitizer's report) still runs, and a signal that was ignored stays ignored.

// What a fatal signal gives back, in the order it runs: the terminal's own modes first, then
// the descriptors as whoever started us had them, so that where both are one terminal the
// state it was handed over in is what remains; then a temporary file that must not outlast the
// program.
enum class Restorer { sysop_terminal, borrowed_descriptors, temporary_file };

// From now on a fatal signal runs `restore` (async-signal-safe) in `which`'s place, in place of
// whatever was registered there. The handlers go in with the first registration.
void restore_on_fatal_signals(Restorer which, void (*restore)());

// `which` runs no more. With nothing registered the signals get back what they had.
void stop_restoring_on_fatal_signals(Restorer which);

// While set, SIGHUP and SIGTERM first go to `hear` (async-signal-safe), also when they were
// ignored: when it answers true the signal was taken and the program goes on; when false it
// ends the program as above. Null: nobody hears them.
using HangupHearer = bool (*)(int signal_number);
void hear_hangup_signals(HangupHearer hear);

}  // namespace posix
