/*
 * Checks how KAVRO_ environment variables turn into start settings and how a bad value is refused.
 * Most tests pass a small map to read(), which offers it to posix::read_start_settings as if it
 * were the environment, then compare the settings or the exact error text with a table row.
 * wired() builds the expected settings of a line, and describe() flattens both sides into strings
 * so that one expectation compares them. The two death tests construct posix::LinuxStart instead,
 * which takes its values from the real process environment, and judge it by exit code and standard
 * error. They change that shared environment with setenv, so each variable must be unset before
 * the next step or test depends on it.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <map>
#include <string>

#include "posix/start/linux_start.h"
#include "posix/start/start_settings.h"

namespace {

using pc::backend::Multitasker;
using pc::backend::VideoAdapter;
using posix::ConsoleKind;
using posix::LineKind;
using Env = std::map<std::string, std::string>;

// What one call of read() produced. The tests of bad values look only at ok and error, while the
// tests of good values look at settings and use error just to explain an unexpected refusal.
struct Read {
    bool ok;
    posix::StartSettings settings;
    std::string error;
};

// Runs the reader on a map instead of the process environment, so a variable set in the shell that
// runs the tests cannot change a result. Both terminal flags default to false, which makes an
// empty environment give a headless console; tests that care about the console pass their own
// flags.
Read read(const Env& env, bool stdin_tty = false, bool stdout_tty = false) {
    Read r;
    // Answers the way getenv does: a null pointer for a name that is not in the map, and otherwise
    // a pointer into the map's own string. Those pointers hold only while env lives, which covers
    // the call below even when a test passes a temporary map.
    const posix::Environment lookup = [&env](const char* name) -> const char* {
        // find() keeps an unset variable apart from one set to an empty string. Several tables
        // have a row for the empty value, and it must reach the reader as "" and not as null.
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };
    // Settings and error are output parameters, filled straight into the result.
    r.ok = posix::read_start_settings(lookup, stdin_tty, stdout_tty, r.settings, r.error);
    return r;
}

TEST(HostConfig, Defaults) {
    const Read r = read({});
    // An assertion, not an expectation: after a refusal the comparisons below would only add
    // misleading failures.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.machine.dos_major, 6);
    EXPECT_EQ(r.settings.machine.dos_minor, 22);
    EXPECT_EQ(r.settings.machine.multitasker, Multitasker::none);
    EXPECT_TRUE(r.settings.machine.share_installed);
    EXPECT_EQ(r.settings.machine.video, VideoAdapter::vga_color);
    EXPECT_EQ(r.settings.console, ConsoleKind::headless);
    EXPECT_EQ(r.settings.keyboard, "");
    EXPECT_EQ(r.settings.screen_dump, "");
    // The FOSSIL id is compared with what a fresh MachineConfig holds, not with a literal, so its
    // default text can change in one place without breaking this test. The board model below is a
    // literal 3 and must be changed by hand.
    const pc::backend::MachineConfig machine_default;
    EXPECT_FALSE(r.settings.machine.fossil_loaded);
    EXPECT_EQ(r.settings.machine.fossil_id, machine_default.fossil_id);
    EXPECT_FALSE(r.settings.machine.digi_loaded);
    EXPECT_EQ(r.settings.machine.digi_model, 3);
    for (const posix::LineSettings& line : r.settings.lines) EXPECT_EQ(line.kind, LineKind::none);
}

// Most rows set one variable and expect the default in the other columns, so they also show that
// one variable does not disturb the rest. The last row sets four at once. The rows "NT" and "MDA"
// show that names match in either case.
TEST(HostConfig, MachineValues) {
    // A single digit after the point counts as tens: "3.3" is read as 3 and 30, the way DOS 3.30
    // is written, whereas "10.05" gives 5 and "4.01" gives 1. An empty KAVRO_DOS behaves like an
    // unset one and gives 6 and 22.
    const struct {
        Env env;
        uint8_t major, minor;
        Multitasker multitasker;
        bool share;
        VideoAdapter video;
    } cases[] = {
        {{{"KAVRO_DOS", "5.0"}}, 5, 0, Multitasker::none, true, VideoAdapter::vga_color},
        {{{"KAVRO_DOS", "3.3"}}, 3, 30, Multitasker::none, true, VideoAdapter::vga_color},
        {{{"KAVRO_DOS", "7.10"}}, 7, 10, Multitasker::none, true, VideoAdapter::vga_color},
        {{{"KAVRO_DOS", "10.05"}}, 10, 5, Multitasker::none, true, VideoAdapter::vga_color},
        {{{"KAVRO_DOS", ""}}, 6, 22, Multitasker::none, true, VideoAdapter::vga_color},
        {{{"KAVRO_MULTITASKER", "desqview"}}, 6, 22, Multitasker::desqview, true, VideoAdapter::vga_color},
        {{{"KAVRO_MULTITASKER", "windows"}}, 6, 22, Multitasker::windows, true, VideoAdapter::vga_color},
        {{{"KAVRO_MULTITASKER", "os2"}}, 6, 22, Multitasker::os2, true, VideoAdapter::vga_color},
        {{{"KAVRO_MULTITASKER", "NT"}}, 6, 22, Multitasker::windows_nt, true, VideoAdapter::vga_color},
        {{{"KAVRO_MULTITASKER", "none"}}, 6, 22, Multitasker::none, true, VideoAdapter::vga_color},
        {{{"KAVRO_SHARE", "none"}}, 6, 22, Multitasker::none, false, VideoAdapter::vga_color},
        {{{"KAVRO_SHARE", "installed"}}, 6, 22, Multitasker::none, true, VideoAdapter::vga_color},
        {{{"KAVRO_VIDEO", "vga-mono"}}, 6, 22, Multitasker::none, true, VideoAdapter::vga_mono},
        {{{"KAVRO_VIDEO", "cga"}}, 6, 22, Multitasker::none, true, VideoAdapter::cga},
        {{{"KAVRO_VIDEO", "MDA"}}, 6, 22, Multitasker::none, true, VideoAdapter::mda},
        {{{"KAVRO_VIDEO", "vga"}}, 6, 22, Multitasker::none, true, VideoAdapter::vga_color},
        {{{"KAVRO_DOS", "4.01"}, {"KAVRO_MULTITASKER", "windows"}, {"KAVRO_SHARE", "none"}, {"KAVRO_VIDEO", "cga"}},
         4,
         1,
         Multitasker::windows,
         false,
         VideoAdapter::cga},
    };
    for (const auto& c : cases) {
        const Read r = read(c.env);
        // Labels a failure with the first variable in map order, which for the last row is
        // KAVRO_DOS=4.01. begin() needs a map that is not empty, so a row without variables would
        // need another label.
        const std::string what = c.env.begin()->first + "=" + c.env.begin()->second;
        // A refused row ends the whole test, so the rows after it are not tried in that run.
        ASSERT_TRUE(r.ok) << what << ": " << r.error;
        EXPECT_EQ(r.settings.machine.dos_major, c.major) << what;
        EXPECT_EQ(r.settings.machine.dos_minor, c.minor) << what;
        EXPECT_EQ(r.settings.machine.multitasker, c.multitasker) << what;
        EXPECT_EQ(r.settings.machine.share_installed, c.share) << what;
        EXPECT_EQ(r.settings.machine.video, c.video) << what;
    }
}

// The variable is in seconds and the setting in milliseconds: "2" becomes 2000, and an unset
// variable gives 60000. The largest accepted value, 3600, becomes 3600000, well within 32 bits.
// Zero is accepted and stays zero.
TEST(HostConfig, TheLockWaitIsGivenInSeconds) {
    const struct {
        const char* value;
        uint32_t ms;
    } cases[] = {{nullptr, 60000}, {"0", 0}, {"2", 2000}, {"3600", 3600000}};
    for (const auto& c : cases) {
        // A null value stands for an unset variable. It needs its own branch because a std::string
        // must not be built from a null pointer.
        const Read r = c.value ? read({{"KAVRO_LOCK_WAIT", c.value}}) : read({});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.settings.machine.lock_wait_ms, c.ms) << (c.value ? c.value : "unset");
    }
}

// Each message starts with the variable's name and quotes the value as it was given, and the whole
// text is compared, so a change of wording has to be made here too. Several rows sit just outside
// a limit: 3601 seconds, or a minor version of three digits in "6.222". "1.25" is well formed and
// still refused, so the major version has a lower bound as well.
TEST(HostConfig, BadValuesNameTheVariable) {
    const struct {
        std::string name, value, error;
    } cases[] = {
        {"KAVRO_DOS", "6", "KAVRO_DOS: \"6\" is not a DOS version such as 6.22"},
        {"KAVRO_DOS", "6.", "KAVRO_DOS: \"6.\" is not a DOS version such as 6.22"},
        {"KAVRO_DOS", ".22", "KAVRO_DOS: \".22\" is not a DOS version such as 6.22"},
        {"KAVRO_DOS", "6.222", "KAVRO_DOS: \"6.222\" is not a DOS version such as 6.22"},
        {"KAVRO_DOS", "6,22", "KAVRO_DOS: \"6,22\" is not a DOS version such as 6.22"},
        {"KAVRO_DOS", "x.22", "KAVRO_DOS: \"x.22\" is not a DOS version such as 6.22"},
        {"KAVRO_DOS", "1.25", "KAVRO_DOS: \"1.25\" is not a DOS version such as 6.22"},
        {"KAVRO_DOS", "100.1", "KAVRO_DOS: \"100.1\" is not a DOS version such as 6.22"},
        {"KAVRO_DOS", "6.2.2", "KAVRO_DOS: \"6.2.2\" is not a DOS version such as 6.22"},
        {"KAVRO_MULTITASKER", "dv", "KAVRO_MULTITASKER: \"dv\" is not one of none|desqview|windows|os2|nt"},
        {"KAVRO_SHARE", "yes", "KAVRO_SHARE: \"yes\" is not one of installed|none"},
        {"KAVRO_VIDEO", "ega", "KAVRO_VIDEO: \"ega\" is not one of vga|vga-mono|cga|mda"},
        {"KAVRO_LOCK_WAIT", "3601", "KAVRO_LOCK_WAIT: \"3601\" is not a number of seconds from 0 to 3600"},
        {"KAVRO_LOCK_WAIT", "5s", "KAVRO_LOCK_WAIT: \"5s\" is not a number of seconds from 0 to 3600"},
        {"KAVRO_LOCK_WAIT", "-1", "KAVRO_LOCK_WAIT: \"-1\" is not a number of seconds from 0 to 3600"},
        {"KAVRO_CONSOLE", "pts/3", "KAVRO_CONSOLE: \"pts/3\" is not tty, none, pty:LINK or a terminal device path"},
    };
    for (const auto& c : cases) {
        const Read r = read({{c.name, c.value}});
        // Expectations let the loop go on, so one run reports each bad value that was wrongly
        // accepted.
        EXPECT_FALSE(r.ok) << c.name << "=" << c.value;
        EXPECT_EQ(r.error, c.error);
    }
}

// The fields of a line's settings, for comparing whole settings in one expectation.
std::string describe(const posix::LineSettings& line) {
    return std::to_string(static_cast<int>(line.kind)) + " host=" + line.host + " port=" + std::to_string(line.port) +
           " fd=" + std::to_string(line.fd) + " path=" + line.path + (line.options.telnet ? " telnet" : "") +
           " charset=" + std::to_string(static_cast<int>(line.options.charset)) +
           (line.options.delbs ? " delbs" : " nodelbs") + (line.options.clearhome ? " clearhome" : " noclearhome");
}

// Builds the expected settings of a wired line. Fields that a kind does not use are passed as an
// empty string, port 0 and descriptor -1; the descriptor cannot use 0 for this, because "fd:0" is
// a real choice. Options left out mean the defaults of LineOptions.
posix::LineSettings wired(LineKind kind, std::string host, uint16_t port, int fd, std::string path,
                          posix::LineOptions options = {}) {
    posix::LineSettings line;
    line.kind = kind;
    line.host = std::move(host);
    line.port = port;
    line.fd = fd;
    line.path = std::move(path);
    line.options = options;
    return line;
}

TEST(HostConfig, Lines) {
    using posix::Charset;
    // Without options a line asks the caller's terminal its character set, takes DEL for
    // Backspace and homes the cursor after a clear; the options say otherwise.
    constexpr posix::LineOptions plain{}, telnet{.telnet = true}, utf8{.charset = Charset::utf8},
        telnet_utf8{.telnet = true, .charset = Charset::utf8}, cp437{.charset = Charset::cp437},
        nodelbs{.delbs = false}, noclearhome{.clearhome = false},
        untranslated{.charset = Charset::cp437, .delbs = false, .clearhome = false};
    // Kind and option names match in any case, while hosts and paths keep theirs, as in
    // "BBS.Example.org". The last colon separates host from port, so "tcp:::1:2323" gives host
    // "::1" and port 2323, and brackets around a host are dropped. Without a host the line listens
    // on 127.0.0.1. Leading zeros do not make a number octal: "00023" is 23. Repeating an option
    // is allowed, and one that restates a default, such as "delbs", gives the same settings as
    // none. A colon or space inside a path belongs to the path.
    const struct {
        std::string value;
        // An empty initializer here is a line that is not wired, which is what "none" and an empty
        // value both give.
        posix::LineSettings line;
    } cases[] = {
        {"none", {}},
        {"NONE", {}},
        {"", {}},
        {"tcp:2323", wired(LineKind::tcp, "127.0.0.1", 2323, -1, "")},
        {"TCP:1", wired(LineKind::tcp, "127.0.0.1", 1, -1, "")},
        {"tcp:65535", wired(LineKind::tcp, "127.0.0.1", 65535, -1, "")},
        {"tcp:00023", wired(LineKind::tcp, "127.0.0.1", 23, -1, "")},
        {"tcp:127.0.0.1:2323", wired(LineKind::tcp, "127.0.0.1", 2323, -1, "")},
        {"tcp:0.0.0.0:23", wired(LineKind::tcp, "0.0.0.0", 23, -1, "")},
        {"tcp:192.168.1.20:4000", wired(LineKind::tcp, "192.168.1.20", 4000, -1, "")},
        {"tcp:::1:2323", wired(LineKind::tcp, "::1", 2323, -1, "")},
        {"tcp:[::1]:2323", wired(LineKind::tcp, "::1", 2323, -1, "")},
        {"tcp::::2323", wired(LineKind::tcp, "::", 2323, -1, "")},
        {"tcp:[::]:2323", wired(LineKind::tcp, "::", 2323, -1, "")},
        {"tcp:fe80::1%eth0:23", wired(LineKind::tcp, "fe80::1%eth0", 23, -1, "")},
        {"tcp:BBS.Example.org:2323", wired(LineKind::tcp, "BBS.Example.org", 2323, -1, "")},
        {"tcp:2323,telnet", wired(LineKind::tcp, "127.0.0.1", 2323, -1, "", telnet)},
        {"tcp:[::1]:23,TELNET,utf8", wired(LineKind::tcp, "::1", 23, -1, "", telnet_utf8)},
        {"tcp:23,NoDelBS,telnet,nodelbs",
         wired(LineKind::tcp, "127.0.0.1", 23, -1, "", {.telnet = true, .delbs = false})},
        {"stdio", wired(LineKind::stdio, "", 0, -1, "")},
        {"STDIO", wired(LineKind::stdio, "", 0, -1, "")},
        {"stdio,utf8", wired(LineKind::stdio, "", 0, -1, "", utf8)},
        {"stdio,cp437", wired(LineKind::stdio, "", 0, -1, "", cp437)},
        {"stdio,delbs,utf8,telnet,clearhome", wired(LineKind::stdio, "", 0, -1, "", telnet_utf8)},
        {"stdio,ClearHome", wired(LineKind::stdio, "", 0, -1, "", plain)},
        {"stdio,delbs,delbs", wired(LineKind::stdio, "", 0, -1, "", plain)},
        {"stdio,nodelbs", wired(LineKind::stdio, "", 0, -1, "", nodelbs)},
        {"stdio,noclearhome", wired(LineKind::stdio, "", 0, -1, "", noclearhome)},
        {"stdio,noclearhome,CP437,nodelbs", wired(LineKind::stdio, "", 0, -1, "", untranslated)},
        {"fd:3", wired(LineKind::fd, "", 0, 3, "")},
        {"fd:0", wired(LineKind::fd, "", 0, 0, "")},
        {"Fd:007", wired(LineKind::fd, "", 0, 7, "")},
        {"fd:65535,telnet", wired(LineKind::fd, "", 0, 65535, "", telnet)},
        {"tty:/dev/ttyS0", wired(LineKind::tty, "", 0, -1, "/dev/ttyS0")},
        {"TTY:/dev/serial/by-id/usb-FTDI:if00", wired(LineKind::tty, "", 0, -1, "/dev/serial/by-id/usb-FTDI:if00")},
        {"tty:ttyUSB0,delbs", wired(LineKind::tty, "", 0, -1, "ttyUSB0", plain)},
        {"tty:ttyUSB0,nodelbs,cp437",
         wired(LineKind::tty, "", 0, -1, "ttyUSB0", {.charset = Charset::cp437, .delbs = false})},
        {"pty:/tmp/door com1", wired(LineKind::pty, "", 0, -1, "/tmp/door com1")},
        {"pty:/run/Kavro/COM1,utf8,delbs", wired(LineKind::pty, "", 0, -1, "/run/Kavro/COM1", utf8)},
        {"pty:/tmp/com1,utf8,nodelbs,noclearhome",
         wired(LineKind::pty, "", 0, -1, "/tmp/com1", {.charset = Charset::utf8, .delbs = false, .clearhome = false})},
        {"pty:link", wired(LineKind::pty, "", 0, -1, "link", plain)},
    };
    for (const auto& c : cases) {
        // Every value is tried on each of the four ports, so a port that was parsed differently or
        // stored in the wrong slot would show up.
        for (int com = 1; com <= 4; ++com) {
            const std::string name = "KAVRO_COM" + std::to_string(com);
            const Read r = read({{name, c.value}});
            ASSERT_TRUE(r.ok) << name << "=" << c.value << ": " << r.error;
            // The other three lines must still equal a default LineSettings. The lines are indexed
            // from zero, so COM1 is lines[0]; with KAVRO_COM3 set, only lines[2] may differ from
            // the default.
            for (int other = 1; other <= 4; ++other) {
                const posix::LineSettings& line = r.settings.lines[static_cast<size_t>(other - 1)];
                EXPECT_EQ(describe(line), describe(other == com ? c.line : posix::LineSettings{}))
                    << name << "=" << c.value << " COM" << other;
            }
        }
    }
    // Four different kinds at once, to show that the lines are read independently and that none of
    // these values counts as a conflict with another.
    const Read all_four = read({{"KAVRO_COM1", "tcp:2001"},
                                {"KAVRO_COM2", "stdio,telnet"},
                                {"KAVRO_COM3", "fd:3"},
                                {"KAVRO_COM4", "pty:/tmp/kavro-com4"}});
    ASSERT_TRUE(all_four.ok) << all_four.error;
    EXPECT_EQ(describe(all_four.settings.lines[0]), describe(wired(LineKind::tcp, "127.0.0.1", 2001, -1, "")));
    EXPECT_EQ(describe(all_four.settings.lines[1]), describe(wired(LineKind::stdio, "", 0, -1, "", telnet)));
    EXPECT_EQ(describe(all_four.settings.lines[2]), describe(wired(LineKind::fd, "", 0, 3, "")));
    EXPECT_EQ(describe(all_four.settings.lines[3]), describe(wired(LineKind::pty, "", 0, -1, "/tmp/kavro-com4")));
}

// Only the value and the tail of the message are listed; the loop puts the variable's name and the
// quoted value in front, so each row is checked for all four ports.
TEST(HostConfig, BadLinesNameTheVariable) {
    // The answer when the word before the colon is not a known kind, when a kind that needs a
    // value has no colon, or when "stdio" or "none" is given a value it does not take.
    const std::string kinds = "is not none, stdio, fd:N, tcp:[HOST:]PORT, tty:DEVICE or pty:LINK";
    // Options are cut off at the first comma before the rest is judged, so "tty:,utf8" lacks a
    // device and "none," has options although the list is empty. In "tcp:[::1]" the last colon
    // lies inside the brackets, which leaves "1]" where a port should be. In "tcp::2323" the port
    // is good but nothing stands before its colon. Contradicting options are named in lower case
    // and in the order given: "CP437,telnet,UTF8" reports "cp437" and then "utf8". A space does
    // not separate options, so "telnet utf8" is one unknown name.
    const struct {
        std::string value, complaint;
    } cases[] = {
        {"stdio:0", kinds},
        {"stdin", kinds},
        {"fd", kinds},
        {"fd3", kinds},
        {"tty", kinds},
        {"pty", kinds},
        {"pty,telnet", kinds},
        {"tcp", kinds},
        {"none:1", kinds},
        {"tcp2323", kinds},
        {"serial:/dev/ttyS0", kinds},
        {"fd:", "has no descriptor number from 0 to 65535"},
        {"fd:-1", "has no descriptor number from 0 to 65535"},
        {"fd:65536", "has no descriptor number from 0 to 65535"},
        {"fd:3x", "has no descriptor number from 0 to 65535"},
        {"fd: 3", "has no descriptor number from 0 to 65535"},
        {"tty:", "has no device path"},
        {"tty:,utf8", "has no device path"},
        {"pty:", "has no link path"},
        {"tcp:", "has no port from 1 to 65535"},
        {"tcp:0", "has no port from 1 to 65535"},
        {"tcp:127.0.0.1:0", "has no port from 1 to 65535"},
        {"tcp:65536", "has no port from 1 to 65535"},
        {"tcp:99999", "has no port from 1 to 65535"},
        {"tcp:123456", "has no port from 1 to 65535"},
        {"tcp:-1", "has no port from 1 to 65535"},
        {"tcp:+23", "has no port from 1 to 65535"},
        {"tcp: 23", "has no port from 1 to 65535"},
        {"tcp:23x", "has no port from 1 to 65535"},
        {"tcp:telnet", "has no port from 1 to 65535"},
        {"tcp:127.0.0.1:", "has no port from 1 to 65535"},
        {"tcp:[::1]", "has no port from 1 to 65535"},
        {"tcp::2323", "has no host before the port"},
        {"tcp:[]:2323", "has no host before the port"},
        {"tcp:2323,rlogin", "has an unknown option \"rlogin\""},
        {"tcp:127.0.0.1:2323,utf8,crlf", "has an unknown option \"crlf\""},
        {"tcp:2323,", "has an unknown option \"\""},
        {"stdio,,utf8", "has an unknown option \"\""},
        {"stdio,utf-8", "has an unknown option \"utf-8\""},
        {"fd:3,telnet utf8", "has an unknown option \"telnet utf8\""},
        {"stdio,utf8,cp437", "has both \"utf8\" and \"cp437\""},
        {"tcp:23,CP437,telnet,UTF8", "has both \"cp437\" and \"utf8\""},
        {"fd:3,delbs,nodelbs", "has both \"delbs\" and \"nodelbs\""},
        {"pty:/tmp/com1,noclearhome,clearhome,noclearhome", "has both \"noclearhome\" and \"clearhome\""},
        {"none,telnet", "has options but no line"},
        {"none,", "has options but no line"},
    };
    for (const auto& c : cases) {
        for (int com = 1; com <= 4; ++com) {
            const std::string name = "KAVRO_COM" + std::to_string(com);
            const Read r = read({{name, c.value}});
            EXPECT_FALSE(r.ok) << name << "=" << c.value;
            // The value is quoted complete with its options and in its original case, even where
            // the complaint is about one part of it.
            EXPECT_EQ(r.error, name + ": \"" + c.value + "\" " + c.complaint);
        }
    }
}

// Two lines cannot both have the same descriptors, device or link; the later one is named.
TEST(HostConfig, LinesTakeWhatNoOtherLineHas) {
    // "stdio" occupies descriptors 0 and 1, so it collides with "fd:0" and "fd:1" in either order.
    // Descriptors are compared as numbers, which is why "fd:03" collides with "fd:3", and
    // differing options do not make two lines distinct. The message blames the line with the
    // higher COM number and names the one that came first.
    const struct {
        Env env;
        std::string error;
    } refused[] = {
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_COM2", "stdio"}},
         "KAVRO_COM2: \"stdio\" is standard I/O, which COM1 already has"},
        {{{"KAVRO_COM2", "stdio,telnet"}, {"KAVRO_COM4", "STDIO,utf8"}},
         "KAVRO_COM4: \"STDIO,utf8\" is standard I/O, which COM2 already has"},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_COM3", "fd:0"}},
         "KAVRO_COM3: \"fd:0\" is descriptor 0, which COM1 already has"},
        {{{"KAVRO_COM1", "fd:1"}, {"KAVRO_COM2", "stdio"}},
         "KAVRO_COM2: \"stdio\" is standard I/O, which COM1 already has"},
        {{{"KAVRO_COM1", "fd:3"}, {"KAVRO_COM2", "fd:4"}, {"KAVRO_COM3", "fd:03"}},
         "KAVRO_COM3: \"fd:03\" is descriptor 3, which COM1 already has"},
        {{{"KAVRO_COM1", "tty:/dev/ttyS0"}, {"KAVRO_COM4", "tty:/dev/ttyS0,delbs"}},
         "KAVRO_COM4: \"tty:/dev/ttyS0,delbs\" is the device /dev/ttyS0, which COM1 already has"},
        {{{"KAVRO_COM2", "pty:/tmp/door"}, {"KAVRO_COM3", "pty:/tmp/door"}},
         "KAVRO_COM3: \"pty:/tmp/door\" is the link /tmp/door, which COM2 already has"},
    };
    for (const auto& c : refused) {
        const Read r = read(c.env);
        EXPECT_FALSE(r.ok) << c.error;
        EXPECT_EQ(r.error, c.error);
    }
    // Combinations that come close to a conflict. Descriptor 2 is not part of "stdio", so it can
    // sit beside it. Device paths are compared only with device paths and links with links, so a
    // tty and a pty line may name the same path.
    const Env accepted[] = {
        {{"KAVRO_COM1", "stdio"}, {"KAVRO_COM2", "fd:2"}, {"KAVRO_COM3", "fd:3"}},
        {{"KAVRO_COM1", "fd:0"}, {"KAVRO_COM2", "fd:1"}},
        {{"KAVRO_COM1", "tty:/dev/ttyS0"}, {"KAVRO_COM2", "tty:/dev/ttyS1"}, {"KAVRO_COM3", "pty:/dev/ttyS0"}},
        {{"KAVRO_COM1", "tcp:2323"}, {"KAVRO_COM2", "tcp:2323"}},  // the second cannot bind: refused at start
    };
    for (const Env& env : accepted) {
        const Read r = read(env);
        EXPECT_TRUE(r.ok) << env.begin()->second << ": " << r.error;
    }
}

// The id and the board model are kept whether or not the driver is loaded: KAVRO_FOSSIL_ID alone
// changes the id and leaves fossil_loaded false. An empty id falls back to the default, and
// "loaded" without a number keeps model 3, while "loaded:0" really sets 0.
TEST(HostConfig, ResidentDrivers) {
    const std::string default_id = pc::backend::MachineConfig{}.fossil_id;
    // 255 characters is the longest id accepted; the next test shows that 256 is refused.
    const std::string longest(255, 'F');
    const struct {
        Env env;
        bool fossil;
        std::string id;
        bool digi;
        uint8_t model;
    } cases[] = {
        {{{"KAVRO_FOSSIL", "none"}}, false, default_id, false, 3},
        {{{"KAVRO_FOSSIL", "loaded"}}, true, default_id, false, 3},
        {{{"KAVRO_FOSSIL", "LOADED"}}, true, default_id, false, 3},
        {{{"KAVRO_FOSSIL", "loaded"}, {"KAVRO_FOSSIL_ID", "BNU 1.70 FOSSIL"}}, true, "BNU 1.70 FOSSIL", false, 3},
        {{{"KAVRO_FOSSIL_ID", "X00 FOSSIL driver"}}, false, "X00 FOSSIL driver", false, 3},
        {{{"KAVRO_FOSSIL_ID", ""}}, false, default_id, false, 3},
        {{{"KAVRO_FOSSIL_ID", longest}}, false, longest, false, 3},
        {{{"KAVRO_DIGI", "none"}}, false, default_id, false, 3},
        {{{"KAVRO_DIGI", "loaded"}}, false, default_id, true, 3},
        {{{"KAVRO_DIGI", "Loaded"}}, false, default_id, true, 3},
        {{{"KAVRO_DIGI", "loaded:0"}}, false, default_id, true, 0},
        {{{"KAVRO_DIGI", "loaded:7"}}, false, default_id, true, 7},
        {{{"KAVRO_DIGI", "loaded:255"}}, false, default_id, true, 255},
        {{{"KAVRO_DIGI", "loaded:007"}}, false, default_id, true, 7},
        {{{"KAVRO_FOSSIL", "loaded"}, {"KAVRO_DIGI", "loaded:5"}}, true, default_id, true, 5},
    };
    for (const auto& c : cases) {
        std::string what;
        // Values are cut to 20 characters so that the 255-character id does not swamp a failure
        // message.
        for (const auto& [name, value] : c.env) what += name + "=" + value.substr(0, 20) + " ";
        const Read r = read(c.env);
        ASSERT_TRUE(r.ok) << what << ": " << r.error;
        EXPECT_EQ(r.settings.machine.fossil_loaded, c.fossil) << what;
        EXPECT_EQ(r.settings.machine.fossil_id, c.id) << what;
        EXPECT_EQ(r.settings.machine.digi_loaded, c.digi) << what;
        EXPECT_EQ(r.settings.machine.digi_model, c.model) << what;
    }
}

// Unlike the other refusals, the one for a long KAVRO_FOSSIL_ID does not quote the value. Numbers
// must fill the rest of the text exactly: "loaded:3 " with its trailing space is refused, as is
// 256, one past the largest model.
TEST(HostConfig, BadResidentDriversNameTheVariable) {
    const std::string digi_expected = "none, loaded or loaded:N with a board model N from 0 to 255";
    const struct {
        std::string name, value, error;
    } cases[] = {
        {"KAVRO_FOSSIL", "yes", "KAVRO_FOSSIL: \"yes\" is not one of none|loaded"},
        {"KAVRO_FOSSIL", "loaded:1", "KAVRO_FOSSIL: \"loaded:1\" is not one of none|loaded"},
        {"KAVRO_FOSSIL_ID", std::string(256, 'F'), "KAVRO_FOSSIL_ID: longer than 255 characters"},
        {"KAVRO_DIGI", "yes", "KAVRO_DIGI: \"yes\" is not " + digi_expected},
        {"KAVRO_DIGI", "loaded:", "KAVRO_DIGI: \"loaded:\" is not " + digi_expected},
        {"KAVRO_DIGI", "loaded:256", "KAVRO_DIGI: \"loaded:256\" is not " + digi_expected},
        {"KAVRO_DIGI", "loaded:-1", "KAVRO_DIGI: \"loaded:-1\" is not " + digi_expected},
        {"KAVRO_DIGI", "loaded:x", "KAVRO_DIGI: \"loaded:x\" is not " + digi_expected},
        {"KAVRO_DIGI", "loaded:3 ", "KAVRO_DIGI: \"loaded:3 \" is not " + digi_expected},
        {"KAVRO_DIGI", "loaded3", "KAVRO_DIGI: \"loaded3\" is not " + digi_expected},
        {"KAVRO_DIGI", "none:3", "KAVRO_DIGI: \"none:3\" is not " + digi_expected},
    };
    for (const auto& c : cases) {
        // The double braces make a map with one entry, so the name in the message can only come
        // from the variable being tested.
        const Read r = read({{c.name, c.value}});
        EXPECT_FALSE(r.ok) << c.name << "=" << c.value;
        EXPECT_EQ(r.error, c.error);
    }
}

// With KAVRO_CONSOLE unset or empty, the console is /dev/tty only if standard input and output are
// both terminals and no line uses descriptor 0 or 1; otherwise it is headless. An explicit value
// overrides both conditions: "tty" gives a terminal even when neither stream is one, and "none"
// gives a headless console even when both are.
TEST(HostConfig, ConsoleChoice) {
    const struct {
        Env env;
        bool stdin_tty, stdout_tty;
        ConsoleKind kind;
        // Holds the device for a terminal, the link path for a pseudo-terminal, and nothing for a
        // headless console.
        std::string device;
    } cases[] = {
        {{}, true, true, ConsoleKind::terminal, "/dev/tty"},
        {{}, false, false, ConsoleKind::headless, ""},
        {{}, true, false, ConsoleKind::headless, ""},
        {{}, false, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM1", "tcp:127.0.0.1:2323"}}, true, true, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_CONSOLE", "none"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_CONSOLE", "tty"}}, false, false, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_CONSOLE", "TTY"}, {"KAVRO_COM1", "tcp:2323"}}, false, false, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_CONSOLE", "/dev/pts/7"}}, false, false, ConsoleKind::terminal, "/dev/pts/7"},
        {{{"KAVRO_CONSOLE", ""}}, true, true, ConsoleKind::terminal, "/dev/tty"},
        // Standard I/O is the caller's: the sysop's screen goes there only when asked for.
        {{{"KAVRO_COM1", "stdio"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM3", "stdio,telnet"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM2", "fd:0"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM4", "fd:1"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM1", "fd:3"}}, true, true, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_COM1", "pty:/tmp/door"}, {"KAVRO_COM2", "tty:/dev/ttyS1"}},
         true,
         true,
         ConsoleKind::terminal,
         "/dev/tty"},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", "/dev/pts/7"}}, true, true, ConsoleKind::terminal, "/dev/pts/7"},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", "tty"}}, true, true, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", "none"}}, true, true, ConsoleKind::headless, ""},
        // A pseudo-terminal for terminal programs to attach to, whatever standard I/O is.
        {{{"KAVRO_CONSOLE", "pty:/tmp/sysop"}}, true, true, ConsoleKind::pty, "/tmp/sysop"},
        {{{"KAVRO_CONSOLE", "PTY:/tmp/Sysop 2"}}, false, false, ConsoleKind::pty, "/tmp/Sysop 2"},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", "pty:rel/link"}}, true, true, ConsoleKind::pty, "rel/link"},
        {{{"KAVRO_COM1", "pty:/tmp/caller"}, {"KAVRO_CONSOLE", "pty:/tmp/sysop"}},
         false,
         false,
         ConsoleKind::pty,
         "/tmp/sysop"},
    };
    for (const auto& c : cases) {
        const Read r = read(c.env, c.stdin_tty, c.stdout_tty);
        std::string what = c.env.empty() ? "{}" : "";
        for (const auto& [name, value] : c.env) what += name + "=" + value + " ";
        // The flags belong in the label because the empty environment appears in four rows that
        // differ only in them.
        what += std::string(c.stdin_tty ? " stdin-tty" : "") + (c.stdout_tty ? " stdout-tty" : "");
        ASSERT_TRUE(r.ok) << what << ": " << r.error;
        EXPECT_EQ(r.settings.console, c.kind) << what;
        EXPECT_EQ(r.settings.console_device, c.device) << what;
    }
}

// A local call gives the sysop standard I/O's terminal only where the console was kept off it
// for a caller who might have been there, or where the sysop's screen is a pseudo-terminal.
TEST(HostConfig, WhenALocalCallTakesStandardIo) {
    // The result follows from the variables and not from the terminal flags: the "stdio,telnet"
    // row expects true with both flags false. An empty KAVRO_CONSOLE counts as unset, so it leaves
    // the result true beside a "stdio" line, whereas "none", "tty" or a device path makes it
    // false.
    const struct {
        Env env;
        bool stdin_tty, stdout_tty;
        bool takes;
    } cases[] = {
        {{{"KAVRO_COM1", "stdio"}}, true, true, true},
        {{{"KAVRO_COM2", "stdio,telnet"}}, false, false, true},
        {{{"KAVRO_COM1", "fd:0"}}, true, true, true},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", ""}}, true, true, true},
        {{{"KAVRO_CONSOLE", "pty:/tmp/sysop"}}, true, true, true},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", "pty:/tmp/sysop"}}, true, true, true},
        // Already the console, or the sysop chose where it is.
        {{}, true, true, false},
        {{{"KAVRO_COM1", "tcp:2323"}}, true, true, false},
        {{{"KAVRO_COM1", "fd:3"}}, true, true, false},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", "none"}}, true, true, false},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", "tty"}}, true, true, false},
        {{{"KAVRO_COM1", "stdio"}, {"KAVRO_CONSOLE", "/dev/pts/7"}}, true, true, false},
    };
    for (const auto& c : cases) {
        // The flags are passed on although they do not decide the result, since they do decide the
        // console kind when KAVRO_CONSOLE is unset.
        const Read r = read(c.env, c.stdin_tty, c.stdout_tty);
        std::string what = c.env.empty() ? "{}" : "";
        for (const auto& [name, value] : c.env) what += name + "=" + value + " ";
        ASSERT_TRUE(r.ok) << what << ": " << r.error;
        EXPECT_EQ(r.settings.local_call_takes_standard_io, c.takes) << what;
    }
}

// The console's terminal type is stored as given, whether the console is headless, a device or a
// pseudo-terminal.
TEST(HostConfig, ConsoleTerminalType) {
    EXPECT_EQ(read({}).settings.console_term, "");
    EXPECT_EQ(read({{"KAVRO_CONSOLE_TERM", "vt100"}}).settings.console_term, "vt100");
    EXPECT_EQ(read({{"KAVRO_CONSOLE", "/dev/pts/3"}, {"KAVRO_CONSOLE_TERM", "screen-256color"}}).settings.console_term,
              "screen-256color");
    EXPECT_EQ(read({{"KAVRO_CONSOLE", "pty:/tmp/s"}, {"KAVRO_CONSOLE_TERM", "vt220"}}).settings.console_term, "vt220");
    // The terminal the program was started on: the local call's, and the console's when
    // KAVRO_CONSOLE_TERM says nothing.
    EXPECT_EQ(read({}).settings.terminal, "");
    // Two different values are set together, so mixing up TERM and KAVRO_CONSOLE_TERM would show.
    EXPECT_EQ(read({{"TERM", "screen"}, {"KAVRO_CONSOLE_TERM", "vt100"}}).settings.terminal, "screen");
}

// "pty" without a colon is not taken for a device path, and "pty:" needs a link after it. The
// console's link must also differ from those of the COM lines. That message says only "a COM
// line", whereas a clash between two lines names the port.
TEST(HostConfig, BadPtyConsoles) {
    const struct {
        Env env;
        std::string error;
    } cases[] = {
        {{{"KAVRO_CONSOLE", "pty:"}}, "KAVRO_CONSOLE: \"pty:\" is not tty, none, pty:LINK or a terminal device path"},
        {{{"KAVRO_CONSOLE", "pty"}}, "KAVRO_CONSOLE: \"pty\" is not tty, none, pty:LINK or a terminal device path"},
        {{{"KAVRO_COM2", "pty:/tmp/k"}, {"KAVRO_CONSOLE", "pty:/tmp/k"}},
         "KAVRO_CONSOLE: \"pty:/tmp/k\" is the link /tmp/k, which a COM line already has"},
    };
    for (const auto& c : cases) {
        const Read r = read(c.env);
        EXPECT_FALSE(r.ok) << c.error;
        EXPECT_EQ(r.error, c.error);
    }
}

// Paths come through unchanged, with the space kept and the relative path left relative. The test
// creates neither file, so reading the settings does not depend on them; a keyboard file that
// cannot be opened is refused later, when LinuxStart is constructed.
TEST(HostConfig, KeyboardAndScreenDumpPaths) {
    const Read r = read({{"KAVRO_KEYBOARD", "/tmp/k y"}, {"KAVRO_SCREEN_DUMP", "out/screen.txt"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.keyboard, "/tmp/k y");
    EXPECT_EQ(r.settings.screen_dump, "out/screen.txt");
}

// A refusal's one line on standard error: time, program, then the message.
const std::string refusal_line = "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} usered: ";

// The program does not start on a bad value: the message, then exit code 2.
TEST(HostConfigDeathTest, HostStartRefusesBadValue) {
    // In this style GoogleTest starts the test program afresh for each EXPECT_EXIT, and that child
    // runs the test from the top until it reaches its own statement. The setenv calls are
    // therefore repeated in the child, which has also inherited the parent's environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Fixes the console so that the outcome does not depend on whether the tests run on a
    // terminal.
    setenv("KAVRO_CONSOLE", "none", 1);
    setenv("KAVRO_VIDEO", "hercules", 1);
    // The bars are escaped because a plain one means "or" in the pattern. The pattern runs from
    // the start of the output to its closing newline, so the refusal must be the only thing
    // written to standard error.
    EXPECT_EXIT(posix::LinuxStart{"usered"}, ::testing::ExitedWithCode(2),
                refusal_line + "KAVRO_VIDEO: \"hercules\" is not one of vga\\|vga-mono\\|cga\\|mda\n$");
    // Must go before the next start, which would otherwise still be given the bad video value.
    unsetenv("KAVRO_VIDEO");
    setenv("KAVRO_KEYBOARD", "/nonexistent/keys", 1);
    // The pattern stops after the colon, so the reason that follows is not checked.
    EXPECT_EXIT(posix::LinuxStart{"usered"}, ::testing::ExitedWithCode(2),
                refusal_line + "KAVRO_KEYBOARD: cannot open /nonexistent/keys: ");
    unsetenv("KAVRO_KEYBOARD");
    unsetenv("KAVRO_CONSOLE");
}

// A port on the loopback interface that nobody holds right now.
uint16_t free_port() {
    // The port in the zeroed address is 0, which asks the kernel to choose an unused one.
    // getsockname then tells which port it chose.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Expectations, because GoogleTest's ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Gives the port up so that LinuxStart can bind it. The socket never listened or connected, so
    // closing it leaves no connection behind to delay that.
    close(fd);
    // The socket address holds the port in network byte order, while the callers put it into text
    // as an ordinary number.
    return ntohs(address.sin_port);
}

// Each tcp line listens from the start, named for its port in a failure; the others are
// not wired.
TEST(HostConfigDeathTest, HostStartListensOnTcpLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("KAVRO_CONSOLE", "none", 1);
    const uint16_t port = free_port();
    // The final 1 allows overwriting: the child inherits the parent's value and must replace it
    // with the port it has just picked itself.
    setenv("KAVRO_COM2", ("tcp:" + std::to_string(port)).c_str(), 1);
    // The block runs in the child, so its findings come back only as an exit code: 0 if everything
    // held, 1 if not, which stays distinct from the 2 of a refused start. The connection succeeds
    // before the program accepts it, because the kernel completes it for a listening socket. DTR
    // is raised before the carrier is read. COM2 is lines[1], and it is used only once wired is
    // known to be true, which keeps a null line from being dereferenced.
    EXPECT_EXIT(
        {
            posix::LinuxStart start("usered");
            const pc::Backends& host = start.backends();
            const int caller = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            const bool reached = connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            const bool wired = host.lines[0] == nullptr && host.lines[1] != nullptr && host.lines[2] == nullptr &&
                               host.lines[3] == nullptr;
            if (wired) host.lines[1]->set_dtr(true);
            std::exit(reached && wired && host.lines[1]->carrier() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // The port is held by someone else: the start is refused, naming the variable.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 again lets the kernel choose, but this socket stays open to keep the port occupied.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening matters and not just binding: on Linux a port with a listening socket refuses a
    // second bind even if both sockets set SO_REUSEADDR.
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Replaces the free port from the first part with the occupied one, this time with the host
    // written out.
    setenv("KAVRO_COM2", ("tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str(), 1);
    // The child runs this test again from its start, so it holds a port of its own.
    EXPECT_EXIT(posix::LinuxStart{"usered"}, ::testing::ExitedWithCode(2),
                refusal_line + "KAVRO_COM2: cannot listen on 127.0.0.1 port [0-9]+: Address already in use\n$");
    close(holder);
    // COM2 is cleared so that the next start can only be refused because of COM4.
    unsetenv("KAVRO_COM2");
    // The top-level name "invalid" is reserved and never resolves, so looking up the host fails on
    // any machine. The reason after the colon varies between systems, and the pattern only
    // requires that there is one.
    setenv("KAVRO_COM4", "tcp:nowhere.invalid:2323", 1);
    EXPECT_EXIT(posix::LinuxStart{"usered"}, ::testing::ExitedWithCode(2),
                refusal_line + "KAVRO_COM4: cannot listen on nowhere.invalid port 2323: .+\n$");
    unsetenv("KAVRO_COM4");
    // A value refused while it is being read ends the start in the same way as a port that cannot
    // be opened: one line on standard error and exit code 2.
    setenv("KAVRO_COM3", "tcp:2323,rlogin", 1);
    EXPECT_EXIT(posix::LinuxStart{"usered"}, ::testing::ExitedWithCode(2),
                refusal_line + "KAVRO_COM3: \"tcp:2323,rlogin\" has an unknown option \"rlogin\"\n$");
    unsetenv("KAVRO_COM3");
    // Leaves the environment without this test's variables, since tests that run later in the same
    // process would see them.
    unsetenv("KAVRO_CONSOLE");
}

}  // namespace
