#include "posix/line/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace posix {
namespace {

std::string failure(const std::string& what, int error_number) { return what + ": " + std::strerror(error_number); }

// The slave is opened once, to set it raw, and closed again: its settings outlive our
// descriptor, and the close leaves the master in the "no slave open" state that tells us
// when a terminal program arrives (a master whose slave was never opened reports nothing).
bool make_slave_raw(const std::string& slave_path, std::string& error) {
    const int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = failure("cannot open pseudo-terminal " + slave_path, errno);
        return false;
    }
    termios settings{};
    bool ok = tcgetattr(slave, &settings) == 0;
    if (ok) {
        cfmakeraw(&settings);
        ok = tcsetattr(slave, TCSANOW, &settings) == 0;
    }
    if (!ok) error = failure("cannot set pseudo-terminal " + slave_path + " raw", errno);
    ::close(slave);
    return ok;
}

std::string link_target(const std::string& link) {
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

// The account we run as, by name: the one the directory of a link must belong to.
std::string own_account() {
    passwd entry{};
    passwd* found = nullptr;
    char names[4096];
    if (getpwuid_r(geteuid(), &entry, names, sizeof names, &found) == 0 && found) return found->pw_name;
    return std::to_string(geteuid());
}

// Why the link could not be made. A directory of the link's path that is missing is the
// sysop's to make, for us: the link goes and comes with every run, so we must write there.
std::string link_failure(const std::string& link, int error_number) {
    const std::string what = "cannot link the pseudo-terminal at " + link;
    const size_t slash = link.find_last_of('/');
    if (error_number != ENOENT || slash == std::string::npos || slash == 0) return failure(what, error_number);
    const std::string directory = link.substr(0, slash);
    const std::string account = own_account();
    return what + ": no directory " + directory + "; create it for " + account +
           ", the account the door runs as (install -d -o " + account + " -m 750 " + directory + ")";
}

// A symbolic link there is replaced; anything else is refused. symlink() never overwrites,
// so a file that appears at `link` meanwhile is refused, not replaced.
bool make_link(const std::string& link, const std::string& slave_path, std::string& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::symlink(slave_path.c_str(), link.c_str()) == 0) return true;
        if (errno != EEXIST) break;
        struct stat found {};
        if (::lstat(link.c_str(), &found) != 0) continue;  // gone meanwhile: try again
        if (!S_ISLNK(found.st_mode)) {
            error = "cannot link the pseudo-terminal at " + link + ": it exists and is not a symbolic link";
            return false;
        }
        if (::unlink(link.c_str()) != 0 && errno != ENOENT) break;
    }
    error = link_failure(link, errno);
    return false;
}

}  // namespace

bool open_pty(PtyDevice& pty, const std::string& link, std::string& error) {
    close_pty(pty);
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0) {
        error = failure("cannot open a new pseudo-terminal", errno);
        return false;
    }
    // The door starts no programs, but a descriptor must not leak into one that a BBS
    // script might run from us.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    char slave_name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slave_name, sizeof slave_name) != 0) {
        error = failure("cannot open a new pseudo-terminal", errno);
        ::close(master);
        return false;
    }
    if (!make_slave_raw(slave_name, error) || (!link.empty() && !make_link(link, slave_name, error))) {
        ::close(master);
        return false;
    }
    pty.master_fd = master;
    pty.slave_path = slave_name;
    pty.link_path = link;
    return true;
}

void close_pty(PtyDevice& pty) {
    stop_watching_pty_opens(pty);
    if (!pty.link_path.empty() && link_target(pty.link_path) == pty.slave_path) ::unlink(pty.link_path.c_str());
    if (pty.master_fd >= 0) ::close(pty.master_fd);
    pty = PtyDevice{};
}

bool pty_slave_open(const PtyDevice& pty) {
    if (pty.master_fd < 0) return false;
    pollfd master{pty.master_fd, 0, 0};
    return ::poll(&master, 1, 0) >= 0 && (master.revents & (POLLHUP | POLLNVAL)) == 0;
}

int pty_wait_fd(const PtyDevice& pty) { return pty_slave_open(pty) ? pty.master_fd : -1; }

void watch_pty_opens(PtyDevice& pty) {
    if (pty.open_watch >= 0 || pty.slave_path.empty()) return;
    pty.open_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (pty.open_watch >= 0 && inotify_add_watch(pty.open_watch, pty.slave_path.c_str(), IN_OPEN) < 0)
        stop_watching_pty_opens(pty);
}

bool take_pty_opens(PtyDevice& pty) {
    if (pty.open_watch < 0) return false;
    bool opened = false;
    char events[4096];
    while (::read(pty.open_watch, events, sizeof events) > 0) opened = true;
    return opened;
}

void stop_watching_pty_opens(PtyDevice& pty) {
    if (pty.open_watch >= 0) ::close(pty.open_watch);
    pty.open_watch = -1;
}

}  // namespace posix
