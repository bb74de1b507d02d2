// What a fatal signal gives back: the sysop's terminal and the descriptors a BBS handed the
// door, both of them whichever of the console, the line and the hang-up signals came first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/console/terminal_console.h"
#include "posix/line/borrowed_descriptors.h"
#include "posix/line/hangup_signals.h"
#include "posix/line/stdio_line.h"
#include "posix_line_helpers.h"

namespace {

using line_test::PtyPair;
using line_test::same_settings;

// One end of a pseudo-terminal as the test process sees it, to compare after the child.
struct WatchedTerminal {
    PtyPair pty;
    int fd = -1;
    termios before{};
    int flags_before = 0;

    WatchedTerminal() {
        fd = pty.open_slave();
        tcgetattr(fd, &before);
        flags_before = fcntl(fd, F_GETFL);
    }
    ~WatchedTerminal() { ::close(fd); }
    WatchedTerminal(const WatchedTerminal&) = delete;
    WatchedTerminal& operator=(const WatchedTerminal&) = delete;

    bool raw() const {
        termios now{};
        return tcgetattr(fd, &now) == 0 && (now.c_lflag & ICANON) == 0;
    }
    bool as_before() const {
        termios now{};
        return tcgetattr(fd, &now) == 0 && same_settings(now, before) && fcntl(fd, F_GETFL) == flags_before;
    }
};

enum class Step { console, line, hangups };

std::string order_text(const std::vector<Step>& order) {
    std::string text;
    for (const Step step : order)
        text += step == Step::console ? "console " : step == Step::line ? "line " : "hangups ";
    return text;
}

TEST(FatalSignals, GiveBackTheTerminalAndTheDescriptorsWhateverTheOrder) {
    const std::vector<std::vector<Step>> orders = {
        {Step::line, Step::hangups, Step::console},  // the Linux start's
        {Step::console, Step::line, Step::hangups},
        {Step::hangups, Step::console, Step::line},
    };
    const int endings[] = {SIGSEGV, SIGABRT, SIGINT, SIGHUP, SIGTERM};
    for (const std::vector<Step>& order : orders) {
        for (const int ending : endings) {
            SCOPED_TRACE(order_text(order) + strsignal(ending));
            WatchedTerminal sysop;
            WatchedTerminal caller;
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // No core file; each signal does what it does by default before the door
                // starts, whatever started the tests did with them.
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                for (const int s : endings) signal(s, SIG_DFL);
                posix::SystemClock clock;
                posix::PollWaiter waiter;
                posix::TerminalConsole console;
                posix::StdioLine line{clock, line_test::untranslated};
                std::unique_ptr<posix::HangupSignals> hangups;
                for (const Step step : order) {
                    std::string error;
                    switch (step) {
                        case Step::console:
                            if (!console.open(sysop.pty.slave_path, "xterm-256color", false, error)) _exit(90);
                            break;
                        case Step::line:
                            if (!line.open(caller.fd, caller.fd, error)) _exit(91);
                            posix::return_descriptors_on_fatal_signals();
                            break;
                        case Step::hangups: hangups = std::make_unique<posix::HangupSignals>(waiter); break;
                    }
                }
                if (!sysop.raw() || !caller.raw()) _exit(92);
                raise(ending);
                _exit(93);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), ending);
            EXPECT_TRUE(sysop.as_before()) << "the sysop's terminal";
            EXPECT_TRUE(caller.as_before()) << "the caller's descriptors";
        }
    }
}

// A hang-up for a caller is the door's to end: nothing is given back under it, and the
// program goes on; a crash after it still gives everything back.
TEST(FatalSignals, AHangupForACallerRestoresNothingUntilTheCrash) {
    WatchedTerminal sysop;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        for (const int s : {SIGTERM, SIGSEGV}) signal(s, SIG_DFL);
        posix::PollWaiter waiter;
        posix::HangupSignals hangups(waiter);
        posix::TerminalConsole console;
        std::string error;
        if (!console.open(sysop.pty.slave_path, "xterm-256color", false, error)) _exit(90);
        hangups.for_caller();
        raise(SIGTERM);
        if (!hangups.requested() || !sysop.raw()) _exit(91);
        raise(SIGSEGV);
        _exit(92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(sysop.as_before());
}

}  // namespace
