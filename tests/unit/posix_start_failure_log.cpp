#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <sstream>
#include <string>

#include "posix/start/host_failure_log.h"
#include "posix_line_helpers.h"
#include "tests/support/temp_directory.h"

// Where the failure log's lines go on Linux: standard error unless that is the caller's
// line, and the KAVRO_LOG file, which nobody else can make hang the program or aim
// elsewhere; the lines show, never obey, what they carry; and the running program's notices.

namespace {

using line_test::PtyPair;

// What the terminal shows of everything written to its slave up to now: a marker written
// last, after which nothing else is coming, tells where it ends.
std::string shown_so_far(const PtyPair& terminal, int slave) {
    const std::string marker = "--marker--\n";
    EXPECT_EQ(::write(slave, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    std::string got;
    const std::string shown_marker = "--marker--\r\n";
    while (got.size() < shown_marker.size() ||
           got.compare(got.size() - shown_marker.size(), std::string::npos, shown_marker) != 0) {
        pollfd p{terminal.master, POLLIN, 0};
        if (::poll(&p, 1, line_test::patient_ms) != 1) break;
        char buffer[256];
        const ssize_t n = ::read(terminal.master, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    if (got.size() < shown_marker.size()) return "(the marker never came) " + got;
    return got.substr(0, got.size() - shown_marker.size());
}

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream all;
    all << file.rdbuf();
    return all.str();
}

std::string drained(int fd) {
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    return got;
}

class HostFailureLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe2(error_pipe, O_NONBLOCK | O_CLOEXEC), 0); }
    void TearDown() override {
        ::close(error_pipe[0]);
        ::close(error_pipe[1]);
    }
    test::TempDirectory temp;
    const std::string dir = temp.path().string();
    const std::string log_path = dir + "/nodes.log";
    int error_pipe[2] = {-1, -1};
};

// Standard error that is the caller's terminal (a stdio line on the BBS's pty) gets
// nothing, however the caller's descriptor reaches that terminal; the log still gets the
// line. The same terminal without the caller on it gets the line.
TEST_F(HostFailureLogTest, StandardErrorThatIsTheCallersTerminalGetsNothing) {
    PtyPair bbs_pty;
    const int error_side = bbs_pty.open_slave();
    const int caller_side = bbs_pty.open_slave();  // a descriptor of its own, the same terminal
    {
        posix::HostFailureLog log(error_side);
        log.set_log_file(log_path);
        log.add_caller_file(caller_side);
        log.write_line("node 1 usered: lost");
        EXPECT_EQ(shown_so_far(bbs_pty, error_side), "");
    }
    {
        posix::HostFailureLog log(error_side);
        log.add_caller_file(bbs_pty.slave_path);  // a tty line names its device
        log.write_line("node 1 usered: lost again");
        EXPECT_EQ(shown_so_far(bbs_pty, error_side), "");
    }
    {
        PtyPair other_pty;
        const int other = other_pty.open_slave();
        posix::HostFailureLog log(error_side);
        log.add_caller_file(other);
        log.write_line("node 1 usered: said");
        EXPECT_EQ(shown_so_far(bbs_pty, error_side), "node 1 usered: said\r\n");
        ::close(other);
    }
    EXPECT_EQ(contents(log_path), "node 1 usered: lost\n");
    ::close(error_side);
    ::close(caller_side);
}

// Lines are appended to what the log holds, one after another.
TEST_F(HostFailureLogTest, EachLineGoesToStandardErrorAndIsAppendedToTheLog) {
    std::ofstream(log_path) << "an earlier node's line\n";
    posix::HostFailureLog log(error_pipe[1]);
    log.set_log_file(log_path);
    log.write_line("first");
    log.write_line("second");
    EXPECT_EQ(drained(error_pipe[0]), "first\nsecond\n");
    EXPECT_EQ(contents(log_path), "an earlier node's line\nfirst\nsecond\n");
}

// A log that cannot be opened stops nothing and is said once.
TEST_F(HostFailureLogTest, ALogThatCannotBeOpenedIsSaidOnce) {
    posix::HostFailureLog log(error_pipe[1]);
    log.set_log_file(dir + "/no/such/dir/nodes.log");
    log.write_line("first");
    log.write_line("second");
    EXPECT_EQ(drained(error_pipe[0]),
              "first\nKAVRO_LOG: cannot open " + dir + "/no/such/dir/nodes.log: No such file or directory\nsecond\n");
}

// While the sysop's screen is on a terminal the lines wait, in order, for it to be given back.
TEST_F(HostFailureLogTest, HeldLinesGoOutWhenReleased) {
    posix::HostFailureLog log(error_pipe[1]);
    log.set_log_file(log_path);
    log.hold_error_output();
    log.write_line("first");
    log.write_line("second");
    EXPECT_EQ(drained(error_pipe[0]), "");
    EXPECT_EQ(contents(log_path), "first\nsecond\n") << "the log does not wait";
    log.release_error_output();
    EXPECT_EQ(drained(error_pipe[0]), "first\nsecond\n");
    log.write_line("third");
    EXPECT_EQ(drained(error_pipe[0]), "third\n");
}

// A notice goes out at once, in UTF-8, on standard error alone: held, a wait's notice would
// come once the wait was over.
TEST_F(HostFailureLogTest, ANoticeGoesToStandardErrorAtOnceAndNeverToTheLog) {
    posix::HostFailureLog log(error_pipe[1]);
    log.set_log_file(log_path);
    log.hold_error_output();  // a terminal has the sysop's screen, but standard error is a pipe
    log.write_notice("users.dat is in use\x1b[2J \x82");
    EXPECT_EQ(drained(error_pipe[0]), "users.dat is in use\u2190[2J \u00e9\n") << "shown, not obeyed";
    EXPECT_FALSE(std::ifstream(log_path).good()) << "no log file made";
}

// Standard error that is the caller's, or a terminal while the sysop's screen is drawn on
// one, gets no notice; the same terminal gets it while nothing is drawn there.
TEST_F(HostFailureLogTest, ANoticeKeepsOffTheCallersLineAndTheSysopsScreen) {
    PtyPair terminal;
    const int error_side = terminal.open_slave();
    {
        posix::HostFailureLog log(error_side);
        log.add_caller_file(error_side);
        log.write_notice("to the caller");
        EXPECT_EQ(shown_so_far(terminal, error_side), "");
    }
    posix::HostFailureLog log(error_side);
    log.hold_error_output();
    log.write_notice("over the screen");
    EXPECT_EQ(shown_so_far(terminal, error_side), "");
    log.release_error_output();
    log.write_notice("said");
    EXPECT_EQ(shown_so_far(terminal, error_side), "said\r\n");
    ::close(error_side);
}

// Without a KAVRO_LOG only standard error hears of it, and a closed one stops nothing.
TEST_F(HostFailureLogTest, NoLogFileAndAClosedStandardError) {
    {
        posix::HostFailureLog log(error_pipe[1]);
        log.write_line("only here");
        EXPECT_EQ(drained(error_pipe[0]), "only here\n");
    }
    const int closed = 999;
    ASSERT_LT(fcntl(closed, F_GETFD), 0);
    posix::HostFailureLog log(closed);
    log.set_log_file(log_path);
    log.write_line("in the log");
    EXPECT_EQ(contents(log_path), "in the log\n");
}

// A line carrying what a setting, a path or a file put in it is one line on standard error
// and in the log, and steers neither's terminal.
TEST_F(HostFailureLogTest, OutsideTextInALineIsShownNotObeyed) {
    posix::HostFailureLog log(error_pipe[1]);
    log.set_log_file(log_path);
    log.write_line("usered: KAVRO_VIDEO: \"x\n2031-01-01 00:00:00 node 9 usered: FORGED\x1b]52;c;QQ==\a\x9b\"");
    const std::string shown =
        "usered: KAVRO_VIDEO: \"x\\n2031-01-01 00:00:00 node 9 usered: FORGED\\e]52;c;QQ==\\a\\x9b\"\n";
    EXPECT_EQ(drained(error_pipe[0]), shown);
    EXPECT_EQ(contents(log_path), shown);
}

// What KAVRO_LOG names when it is no file the program may append to: the program goes on
// without it at once (an open that waited for a FIFO's reader would wait for good), says
// so once on standard error, and writes nothing there.
struct TargetCase {
    const char* name;
    bool needs_root;  // to make a link another user owns
    // Makes the target in the test's directory; returns the path to give KAVRO_LOG.
    std::string (*make)(const std::string& dir);
    const char* why;  // after "cannot open PATH: "
};

std::string fifo_in(const std::string& dir) {
    EXPECT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    return dir + "/fifo";
}

// In a directory anyone may write, with the sticky bit, as /tmp is.
std::string sticky_directory_in(const std::string& dir) {
    const std::string sticky = dir + "/shared";
    EXPECT_EQ(::mkdir(sticky.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(sticky.c_str(), 01777), 0);
    return sticky;
}

constexpr uid_t nobody = 65534;

const TargetCase targets[] = {
    {"AFifoWithoutAReader", false, fifo_in, "a FIFO, not a file"},
    {"ALinkToAFifo", false,
     [](const std::string& dir) {
         EXPECT_EQ(::symlink(fifo_in(dir).c_str(), (dir + "/link").c_str()), 0);
         return dir + "/link";
     },
     "a FIFO, not a file"},
    {"ADirectory", false, [](const std::string& dir) { return dir; }, "a directory, not a file"},
    {"ADevice", false, [](const std::string&) { return std::string("/dev/full"); }, "a device, not a file"},
    {"ALinkAnotherUserMadeInAStickyDirectory", true,
     [](const std::string& dir) {
         const std::string link = sticky_directory_in(dir) + "/kavro.log";
         EXPECT_EQ(::symlink((dir + "/chosen").c_str(), link.c_str()), 0);
         EXPECT_EQ(::lchown(link.c_str(), nobody, nobody), 0);
         return link;
     },
     "a symbolic link that another user made in {dir}/shared, which anyone may write; not followed"},
};

class LogTarget : public HostFailureLogTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(LogTarget, IsNotWrittenAndIsSaidOnce) {
    const TargetCase& c = GetParam();
    if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "only root can make a link that another user owns";
    const std::string target = c.make(dir);
    posix::HostFailureLog log(error_pipe[1]);
    log.set_log_file(target);
    log.write_line("first");
    log.write_line("second");
    std::string why = c.why;
    if (const size_t at = why.find("{dir}"); at != std::string::npos) why.replace(at, 5, dir);
    EXPECT_EQ(drained(error_pipe[0]), "first\nKAVRO_LOG: cannot open " + target + ": " + why + "\nsecond\n");
    EXPECT_FALSE(temp.exists("chosen")) << "nothing made where the link points";
}

INSTANTIATE_TEST_SUITE_P(Targets, LogTarget, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<TargetCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A link is followed where the kernel's rule would follow it: made by the sticky directory's
// owner, or in a directory that is not open to all.
TEST_F(HostFailureLogTest, ALinkThatTheRuleFollowsIsFollowed) {
    const std::string sticky = sticky_directory_in(dir);
    ASSERT_EQ(::symlink((dir + "/owners.log").c_str(), (sticky + "/kavro.log").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/elsewhere.log").c_str(), (dir + "/kavro.log").c_str()), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown((dir + "/kavro.log").c_str(), nobody, nobody), 0);
    }
    for (const std::string& link : {sticky + "/kavro.log", dir + "/kavro.log"}) {
        posix::HostFailureLog log(error_pipe[1]);
        log.set_log_file(link);
        log.write_line("through " + link);
    }
    EXPECT_EQ(contents(dir + "/owners.log"), "through " + sticky + "/kavro.log\n");
    EXPECT_EQ(contents(dir + "/elsewhere.log"), "through " + dir + "/kavro.log\n");
    EXPECT_EQ(drained(error_pipe[0]), "through " + sticky + "/kavro.log\nthrough " + dir + "/kavro.log\n");
}

// A write that fails (here the file at the largest the process may write) is said once;
// the lines after it go to standard error alone.
TEST_F(HostFailureLogTest, ALogThatCannotBeWrittenIsSaidOnce) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit at_most{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &at_most);
        posix::HostFailureLog log(error_pipe[1]);
        log.set_log_file(log_path);
        log.write_line("first");
        log.write_line("second");
        log.write_line("third");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(drained(error_pipe[0]),
              "first\nKAVRO_LOG: cannot write " + log_path + ": File too large\nsecond\nthird\n");
    EXPECT_EQ(contents(log_path), "firs");
}

}  // namespace
