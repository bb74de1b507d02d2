// The host builds every kind of line from KAVRO_COM1..4 and takes them down at the end.
// Each run is a child process of its own: the host's state, its signals and the
// descriptors standing in for standard I/O stay there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "posix/line/hangup_signals.h"
#include "posix/start/linux_start.h"
#include "posix_line_helpers.h"

namespace {

using line_test::PtyPair;
using line_test::take;
using line_test::text;

struct ChildRun {
    int status = -1;
    std::string errors;  // what the child wrote to standard error
};

// Runs `body` in a child with an environment of its own, with the sysop's console headless.
ChildRun in_child(const std::function<void()>& body) {
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        for (int com = 1; com <= 4; ++com) unsetenv(("KAVRO_COM" + std::to_string(com)).c_str());
        setenv("KAVRO_CONSOLE", "none", 1);
        unsetenv("KAVRO_KEYBOARD");
        unsetenv("KAVRO_SCREEN_DUMP");
        body();
        _exit(0);
    }
    ::close(errors[1]);
    ChildRun run;
    char buffer[1024];
    for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
        run.errors.append(buffer, static_cast<size_t>(n));
    ::close(errors[0]);
    waitpid(child, &run.status, 0);
    return run;
}

bool exists(const std::string& path) {
    struct stat s {};
    return lstat(path.c_str(), &s) == 0;
}

class HostLineKinds : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/kavro-host-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
    }
    void TearDown() override {
        for (const std::string name : {"/com2", "/notes"}) ::unlink((dir + name).c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir;
};

// One of each, standard I/O being the slave of a BBS's pty: every line is there with its
// options, a hang-up signal drops every carrier without ending the program, and the end
// gives the BBS its terminal and its socket back and removes the link.
TEST_F(HostLineKinds, EveryKindIsBuiltAndTakenDown) {
    PtyPair bbs_pty, serial;
    const int bbs_side = bbs_pty.open_slave();
    termios terminal_before{};
    ASSERT_EQ(tcgetattr(bbs_side, &terminal_before), 0);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);  // inherited, as from a BBS
    const int handed = ends[0], caller = ends[1];
    const std::string link = dir + "/com2";

    const ChildRun run = in_child([&] {
        dup2(bbs_side, STDIN_FILENO);
        dup2(bbs_side, STDOUT_FILENO);
        setenv("KAVRO_COM1", ("fd:" + std::to_string(handed) + ",telnet").c_str(), 1);
        setenv("KAVRO_COM2", ("pty:" + link + ",utf8").c_str(), 1);
        setenv("KAVRO_COM3", ("tty:" + serial.slave_path).c_str(), 1);
        setenv("KAVRO_COM4", "stdio,delbs", 1);
        posix::LinuxStart start;
        const pc::Backends& host = start.backends();
        for (pc::backend::Line* line : host.lines)
            if (line == nullptr) _exit(10);
        if (!host.lines[0]->carrier() || host.lines[1]->carrier() || !host.lines[2]->carrier() ||
            !host.lines[3]->carrier())
            _exit(11);
        termios raw{};
        tcgetattr(STDIN_FILENO, &raw);
        if (raw.c_lflag & (ICANON | ECHO)) _exit(12);
        if (!exists(link)) _exit(13);
        host.waiter->wait(0);  // the telnet offer leaves
        const uint8_t e_acute = 0x82;
        host.lines[3]->write(&e_acute, 1);
        host.waiter->wait(0);
        posix::hangup_signals_for_caller();  // the door has opened its port
        raise(SIGTERM);                      // the node is shut down: the door lives on to end its own way
        for (pc::backend::Line* line : host.lines)
            if (line->carrier()) _exit(14);
        start.finish(pc::backend::ScreenView{});
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string offer = text({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3});
    EXPECT_EQ(take(caller, offer.size()), offer);
    EXPECT_EQ(take(bbs_pty.master, 1), text({0x82}));  // no utf8 on that line
    termios terminal_after{};
    ASSERT_EQ(tcgetattr(bbs_side, &terminal_after), 0);
    EXPECT_TRUE(line_test::same_settings(terminal_after, terminal_before));
    EXPECT_FALSE(fcntl(bbs_side, F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(fcntl(handed, F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(exists(link));
    ::close(bbs_side);
    ::close(handed);
    ::close(caller);
}

// A line that cannot be had refuses the start, naming its variable, and leaves the BBS's
// terminal as it was although an earlier line had set it raw.
TEST_F(HostLineKinds, LineThatCannotBeHadRefusesTheStart) {
    const std::string notes = dir + "/notes";
    std::ofstream(notes) << "not a link\n";
    const int closed = 999;  // far above anything the test has open
    ASSERT_LT(fcntl(closed, F_GETFD), 0);
    const struct {
        std::string com2, error;
    } cases[] = {
        {"fd:" + std::to_string(closed), "KAVRO_COM2: descriptor " + std::to_string(closed) + " is not open\n"},
        {"pty:" + notes,
         "KAVRO_COM2: cannot link the pseudo-terminal at " + notes + ": it exists and is not a symbolic link\n"},
        {"tty:/nonexistent/ttyS9",
         "KAVRO_COM2: cannot open serial device /nonexistent/ttyS9: No such file or directory\n"},
        {"stdio", "KAVRO_COM2: \"stdio\" is standard I/O, which COM1 already has\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.com2);
        PtyPair bbs_pty;
        const int bbs_side = bbs_pty.open_slave();
        termios before{};
        ASSERT_EQ(tcgetattr(bbs_side, &before), 0);
        const ChildRun run = in_child([&] {
            dup2(bbs_side, STDIN_FILENO);
            dup2(bbs_side, STDOUT_FILENO);
            setenv("KAVRO_COM1", "stdio", 1);
            setenv("KAVRO_COM2", c.com2.c_str(), 1);
            posix::LinuxStart start;
        });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 2);
        EXPECT_EQ(run.errors, c.error);
        termios after{};
        ASSERT_EQ(tcgetattr(bbs_side, &after), 0);
        EXPECT_TRUE(line_test::same_settings(after, before));
        EXPECT_FALSE(fcntl(bbs_side, F_GETFL) & O_NONBLOCK);
        ::close(bbs_side);
    }
    std::ifstream kept(notes);
    std::string first;
    std::getline(kept, first);
    EXPECT_EQ(first, "not a link");
}

// The sysop's tools never touch the lines, nor take the signals from the BBS.
TEST_F(HostLineKinds, ToolsLeaveTheLinesAlone) {
    const ChildRun run = in_child([&] {
        signal(SIGTERM, SIG_DFL);
        setenv("KAVRO_COM1", "stdio", 1);
        setenv("KAVRO_COM2", ("pty:" + dir + "/com2").c_str(), 1);
        posix::LinuxStart start(posix::WiredLines::none);
        const pc::Backends& host = start.backends();
        for (pc::backend::Line* line : host.lines)
            if (line != nullptr) _exit(10);
        if (exists(dir + "/com2")) _exit(11);
        raise(SIGTERM);
        _exit(12);
    });
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
}

}  // namespace
