/*
 * Checks how KAVRO_ environment variables become the machine and console settings the host starts
 * with. The table tests go through read, which gives posix::read_host_settings a lookup over a map
 * and two terminal flags, so they neither touch the process environment nor depend on where the
 * test runs. Each then compares the settings, or the exact error text, with its rows. The death
 * test at the end works differently: it sets real variables, runs posix::host_start in a child
 * process, and has to clear the variables itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "posix/host.h"
#include "posix/host_config.h"

namespace {

using pc::backend::Multitasker;
using pc::backend::VideoAdapter;
using posix::ConsoleKind;
using Env = std::map<std::string, std::string>;

// Outcome of one parse. The tests look at settings after asserting ok, and print or compare error
// when it is false; ok has no initial value, so it means nothing until read assigns it.
struct Read {
    bool ok;
    posix::HostSettings settings;
    std::string error;
};

// Both terminal flags default to false, so a test that leaves them out gets the headless console
// unless its environment asks for another.
Read read(const Env& env, bool stdin_tty = false, bool stdout_tty = false) {
    Read r;
    // Behaves like getenv: nullptr for a variable that is not set, but a pointer to an empty
    // string for one set to nothing. The pointer leads into env's own string, so it holds only
    // while env is alive and unchanged.
    const posix::Environment lookup = [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };
    r.ok = posix::read_host_settings(lookup, stdin_tty, stdout_tty, r.settings, r.error);
    return r;
}

TEST(HostConfig, Defaults) {
    const Read r = read({});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.machine.dos_major, 6);
    EXPECT_EQ(r.settings.machine.dos_minor, 22);
    EXPECT_EQ(r.settings.machine.multitasker, Multitasker::none);
    EXPECT_TRUE(r.settings.machine.share_installed);
    EXPECT_EQ(r.settings.machine.video, VideoAdapter::vga_color);
    EXPECT_EQ(r.settings.console, ConsoleKind::headless);
    EXPECT_EQ(r.settings.keyboard, "");
    EXPECT_EQ(r.settings.screen_dump, "");
}

// An empty value counts as unset, so an empty KAVRO_DOS still gives 6.22. Words match in either
// case, as the NT and MDA rows show. Each row also lists the settings it does not touch, which
// catches one variable disturbing another.
TEST(HostConfig, MachineValues) {
    const struct {
        Env env;
        // The minor number is in hundredths, so a single digit counts tens: "3.3" gives 30, while
        // "10.05" gives 5 and "4.01" gives 1.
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
         4, 1, Multitasker::windows, false, VideoAdapter::cga},
    };
    for (const auto& c : cases) {
        const Read r = read(c.env);
        // Labels a failure with the first variable in map order only, so the row with four
        // variables shows up as KAVRO_DOS=4.01. Taking begin() needs a non-empty env, which every
        // row here has.
        const std::string what = c.env.begin()->first + "=" + c.env.begin()->second;
        ASSERT_TRUE(r.ok) << what << ": " << r.error;
        EXPECT_EQ(r.settings.machine.dos_major, c.major) << what;
        EXPECT_EQ(r.settings.machine.dos_minor, c.minor) << what;
        EXPECT_EQ(r.settings.machine.multitasker, c.multitasker) << what;
        EXPECT_EQ(r.settings.machine.share_installed, c.share) << what;
        EXPECT_EQ(r.settings.machine.video, c.video) << what;
    }
}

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
        {"KAVRO_CONSOLE", "pts/3", "KAVRO_CONSOLE: \"pts/3\" is not tty, none or a terminal device path"},
    };
    for (const auto& c : cases) {
        // One variable at a time, so the error can only be about the value under test.
        const Read r = read({{c.name, c.value}});
        EXPECT_FALSE(r.ok) << c.name << "=" << c.value;
        EXPECT_EQ(r.error, c.error);
    }
}

// With KAVRO_CONSOLE unset or empty, the terminal is chosen only if stdin and stdout are both
// terminals and no COM port uses stdio. An explicit value overrides both conditions. The port's
// word must match whole, up to a comma: "stdio,telnet" counts, "stdiox" does not.
TEST(HostConfig, ConsoleChoice) {
    const struct {
        Env env;
        bool stdin_tty, stdout_tty;
        ConsoleKind kind;
        std::string device;
    } cases[] = {
        {{}, true, true, ConsoleKind::terminal, "/dev/tty"},
        {{}, false, false, ConsoleKind::headless, ""},
        {{}, true, false, ConsoleKind::headless, ""},
        {{}, false, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM2", "stdio"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM1", "stdio,telnet"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM4", "STDIO"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_COM1", "tcp:127.0.0.1:2323,telnet"}}, true, true, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_COM1", "stdiox"}}, true, true, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_CONSOLE", "none"}}, true, true, ConsoleKind::headless, ""},
        {{{"KAVRO_CONSOLE", "tty"}}, false, false, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_CONSOLE", "TTY"}, {"KAVRO_COM1", "stdio"}}, false, false, ConsoleKind::terminal, "/dev/tty"},
        {{{"KAVRO_CONSOLE", "/dev/pts/7"}}, false, false, ConsoleKind::terminal, "/dev/pts/7"},
        {{{"KAVRO_CONSOLE", ""}}, true, true, ConsoleKind::terminal, "/dev/tty"},
    };
    for (const auto& c : cases) {
        const Read r = read(c.env, c.stdin_tty, c.stdout_tty);
        // The rows with no variables need their own label, because begin() of an empty map must
        // not be dereferenced.
        const std::string what = (c.env.empty() ? std::string("{}") : c.env.begin()->first + "=" + c.env.begin()->second) +
                                 (c.stdin_tty ? " stdin-tty" : "") + (c.stdout_tty ? " stdout-tty" : "");
        ASSERT_TRUE(r.ok) << what << ": " << r.error;
        EXPECT_EQ(r.settings.console, c.kind) << what;
        EXPECT_EQ(r.settings.console_device, c.device) << what;
    }
}

TEST(HostConfig, KeyboardAndScreenDumpPaths) {
    // The values must come through unchanged: the space stays and the relative path is not made
    // absolute.
    const Read r = read({{"KAVRO_KEYBOARD", "/tmp/k y"}, {"KAVRO_SCREEN_DUMP", "out/screen.txt"}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.keyboard, "/tmp/k y");
    EXPECT_EQ(r.settings.screen_dump, "out/screen.txt");
}

// The program does not start on a bad value: the message, then exit code 2.
TEST(HostConfigDeathTest, HostStartRefusesBadValue) {
    // In this style the child runs the test binary afresh and repeats this test up to the death
    // check, instead of only forking, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Keeps the host off the terminal, so the outcome does not depend on where the tests are run.
    setenv("KAVRO_CONSOLE", "none", 1);
    setenv("KAVRO_VIDEO", "hercules", 1);
    // The pattern is a regular expression matched against the child's stderr, so the bars are
    // escaped to stand for themselves.
    EXPECT_EXIT(posix::host_start(), ::testing::ExitedWithCode(2),
                "^KAVRO_VIDEO: \"hercules\" is not one of vga\\|vga-mono\\|cga\\|mda\n$");
    // Must go before the second start, so that the keyboard path is the only bad value left.
    unsetenv("KAVRO_VIDEO");
    setenv("KAVRO_KEYBOARD", "/nonexistent/keys", 1);
    EXPECT_EXIT(posix::host_start(), ::testing::ExitedWithCode(2), "^KAVRO_KEYBOARD: cannot open /nonexistent/keys: ");
    unsetenv("KAVRO_KEYBOARD");
    // The variables belong to the whole test process and would otherwise reach later tests.
    unsetenv("KAVRO_CONSOLE");
}

}  // namespace
