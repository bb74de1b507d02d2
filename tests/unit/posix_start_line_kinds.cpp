// The host builds every kind of line from KAVRO_COM1..4 and takes them down at the end.
// Each run is a child process of its own: the host's state, its signals and the
// descriptors standing in for standard I/O stay there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "posix/codecs/charset_probe.h"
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

// A refused start's line on standard error without its time stamp.
std::string after_time_stamp(const std::string& line) {
    static const std::regex stamp("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ");
    std::smatch found;
    if (!std::regex_search(line, found, stamp)) return "(no time stamp) " + line;
    return found.suffix();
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
        setenv("KAVRO_COM4", "stdio,cp437", 1);
        posix::LinuxStart start("usered");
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
        // The door opens the ports of COM1 and COM4; the telnet offer leaves.
        host.lines[0]->set_dtr(true);
        host.lines[3]->set_dtr(true);
        host.waiter->wait(0);
        const uint8_t e_acute = 0x82;
        host.lines[3]->write(&e_acute, 1);
        host.waiter->wait(0);
        raise(SIGTERM);  // the node is shut down: the door lives on to end its own way
        for (pc::backend::Line* line : host.lines)
            if (line->carrier()) _exit(14);
        start.finish(pc::backend::ScreenView{});
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // The character set probe follows the offer on a line that is not told the set.
    const std::string probe(posix::charset_probe_query);
    EXPECT_EQ(take(caller, line_test::telnet_offer.size() + probe.size()), line_test::telnet_offer + probe);
    EXPECT_EQ(take(bbs_pty.master, 1), text({0x82}));  // the PC character set on that line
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
            posix::LinuxStart start("usered");
        });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 2);
        EXPECT_EQ(after_time_stamp(run.errors), "usered: " + c.error);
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

// A drop file names the caller's connection by the descriptor the BBS started the door
// with: a socket or a terminal becomes the port's line as fd:N[,telnet] would, and the end
// gives it back as it was.
TEST_F(HostLineKinds, ADescriptorNamedAfterTheStartIsWiredAsItsSettingWouldBe) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const int handed = ends[0], caller = ends[1];
    PtyPair terminal;
    const int terminal_side = terminal.open_slave();

    const ChildRun run = in_child([&] {
        posix::LinuxStart start("usered");
        pc::backend::LineWiring* wiring = start.backends().wiring;
        if (wiring == nullptr) _exit(10);
        std::string error;
        pc::backend::Line* socket_line = wiring->wire_descriptor(0, handed, true, error);
        pc::backend::Line* terminal_line = wiring->wire_descriptor(2, terminal_side, false, error);
        if (socket_line == nullptr || terminal_line == nullptr) _exit(11);
        if (!socket_line->carrier() || !terminal_line->carrier()) _exit(12);
        socket_line->set_dtr(true);  // the door opens both ports
        terminal_line->set_dtr(true);
        start.backends().waiter->wait(0);  // the telnet offer and the questions leave
        start.finish(pc::backend::ScreenView{});
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // Without options, as a setting of the line would have it, each asks its caller's
    // terminal the character set: the telnet line after its offer, the plain one at once.
    const std::string probe(posix::charset_probe_query);
    EXPECT_EQ(take(caller, line_test::telnet_offer.size() + probe.size()), line_test::telnet_offer + probe);
    EXPECT_EQ(take(terminal.master, probe.size()), probe) << "no telnet on the plain line";
    EXPECT_FALSE(fcntl(handed, F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(fcntl(terminal_side, F_GETFL) & O_NONBLOCK);
    for (int fd : {handed, caller, terminal_side}) ::close(fd);
}

// What cannot be the caller's connection, or is another port's line already, is refused
// with nothing wired, and the reason given back to the door.
TEST_F(HostLineKinds, ADescriptorThatCannotBeTheCallersIsRefused) {
    const std::string notes = dir + "/notes";
    std::ofstream(notes) << "a file\n";
    const int file = ::open(notes.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(file, 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const int closed = 999;
    ASSERT_LT(fcntl(closed, F_GETFD), 0);
    const std::string on_com2 = std::to_string(ends[0]);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int beyond = static_cast<int>(limit.rlim_cur);
    const std::string last_allowed = std::to_string(limit.rlim_cur - 1);
    const struct {
        int fd;
        std::string error;
    } cases[] = {
        {closed, "descriptor 999 is not open"},
        {-1, "descriptor -1 is outside those this process may have (0 to " + last_allowed + ")"},
        {beyond, "descriptor " + std::to_string(beyond) + " is outside those this process may have (0 to " +
                     last_allowed + ")"},
        {pipe_ends[0], "descriptor " + std::to_string(pipe_ends[0]) + " is not a socket or a terminal"},
        {file, "descriptor " + std::to_string(file) + " is not a socket or a terminal"},
        {ends[0], "\"fd:" + on_com2 + ",telnet\" is descriptor " + on_com2 + ", which COM2 already has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fd);
        const ChildRun run = in_child([&] {
            setenv("KAVRO_COM2", ("fd:" + on_com2).c_str(), 1);
            posix::LinuxStart start("usered");
            std::string error;
            if (start.backends().wiring->wire_descriptor(0, c.fd, true, error) != nullptr) _exit(10);
            if (start.backends().lines[0] != nullptr) _exit(11);
            if (error != c.error) _exit(12);
            start.finish(pc::backend::ScreenView{});
            _exit(0);
        });
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << "12: another reason than " << c.error;
        EXPECT_EQ(run.errors, "") << "the door, not the host, tells the reason";
    }
    EXPECT_FALSE(fcntl(ends[0], F_GETFL) & O_NONBLOCK);
    for (int fd : {file, pipe_ends[0], pipe_ends[1], ends[0], ends[1]}) ::close(fd);
}

// Two starts one after another in one process behave the same: each one's line hears the
// hang-up signal that comes for it, and each one going away leaves SIGTERM as it found it.
TEST_F(HostLineKinds, StartsOneAfterAnotherBehaveTheSame) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);  // inherited, as from a BBS
    const ChildRun run = in_child([&] {
        signal(SIGTERM, SIG_DFL);
        setenv("KAVRO_COM1", ("fd:" + std::to_string(ends[0])).c_str(), 1);
        for (int round = 0; round < 2; ++round) {
            {
                posix::LinuxStart start("usered");
                pc::backend::Line* line = start.backends().lines[0];
                if (line == nullptr || !line->carrier()) _exit(10 + round);
                line->set_dtr(true);  // the door has opened its port
                raise(SIGTERM);
                if (line->carrier()) _exit(20 + round);
                start.finish(pc::backend::ScreenView{});
            }
            struct sigaction after {};
            sigaction(SIGTERM, nullptr, &after);
            if (after.sa_handler != SIG_DFL) _exit(30 + round);
        }
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    ::close(ends[0]);
    ::close(ends[1]);
}

// The sysop's tools never touch the lines, nor take the signals from the BBS.
TEST_F(HostLineKinds, ToolsLeaveTheLinesAlone) {
    const ChildRun run = in_child([&] {
        signal(SIGTERM, SIG_DFL);
        setenv("KAVRO_COM1", "stdio", 1);
        setenv("KAVRO_COM2", ("pty:" + dir + "/com2").c_str(), 1);
        posix::LinuxStart start("usered", posix::WiredLines::none);
        const pc::Backends& host = start.backends();
        for (pc::backend::Line* line : host.lines)
            if (line != nullptr) _exit(10);
        if (host.wiring != nullptr) _exit(13);
        if (exists(dir + "/com2")) _exit(11);
        raise(SIGTERM);
        _exit(12);
    });
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
}

}  // namespace
