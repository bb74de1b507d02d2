#pragma once
#include <string>

namespace posix {

// A new pseudo-terminal that a terminal program (picocom, minicom...) opens as if it were a
// serial port: we hold the master, the program opens the slave, found at `slave_path` or
// through a symbolic link at `link_path`.
//
// We hold no descriptor of the slave ourselves, so that the master tells whether a terminal
// program has it open: while no slave is open the master reports POLLHUP and a read gives
// EIO (after any bytes the last program sent have been read). POLLHUP stays set for as long
// as no slave is open, and poll reports it whatever events are asked for, so a wait must not
// poll the master then: it would return at once, over and over. pty_wait_fd() therefore
// gives no descriptor while no slave is open; the owner asks pty_slave_open() again after
// each wait, and sees the terminal program arrive within one wait's timeout.
struct PtyDevice {
    int master_fd = -1;      // non-blocking, close-on-exec
    std::string slave_path;  // e.g. /dev/pts/7
    std::string link_path;   // the link we made to slave_path; empty when none
    int open_watch = -1;     // while watched: readable once the slave has been opened
};

// Opens a new pseudo-terminal and puts its slave side in raw mode, so that the bytes written
// to the master reach the terminal program unchanged and nothing is echoed. With a `link`,
// a symbolic link there names the slave: a symbolic link already at `link` is taken as left
// by an earlier run and replaced; anything else there (a file, a directory) is never
// replaced, and the open is refused. False, with a one-line message in `error`, when the
// pseudo-terminal or the link cannot be made; `pty` is then left closed.
bool open_pty(PtyDevice& pty, const std::string& link, std::string& error);

// Closes the master and removes the link, but only while it still names our slave: a link
// that someone has since pointed elsewhere is theirs. Closing a closed device does nothing.
void close_pty(PtyDevice& pty);

// Whether a terminal program holds the slave open now (one poll of the master, no waiting).
bool pty_slave_open(const PtyDevice& pty);

// The descriptor a wait polls for the terminal program's bytes: the master while a slave is
// open, -1 while none is (see above). It asks the master, as pty_slave_open() does.
int pty_wait_fd(const PtyDevice& pty);

// The master cannot be polled for a slave being opened, so a watch on the slave's node wakes
// the waits when a terminal program opens it: poll `open_watch` while nobody has the slave.
// Where the watch cannot be had, `open_watch` stays -1 and the owner looks again every
// `unwatched_open_look_ms`. Watching a watched device does nothing.
void watch_pty_opens(PtyDevice& pty);
inline constexpr int unwatched_open_look_ms = 1000;
// Takes what the watch has seen, so that it polls quiet until the next open. Each open of the
// slave since the last call counts, also one by a program that has closed it again: true
// when there was any.
bool take_pty_opens(PtyDevice& pty);
void stop_watching_pty_opens(PtyDevice& pty);

}  // namespace posix
