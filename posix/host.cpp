/*
 * Builds the Linux back ends at start-up and takes them down at exit. host_start reads the
 * environment into shared settings, opens the listeners, then the console, then the file system,
 * and hands out plain pointers to objects that the file-scope variables own. host_finish walks the
 * same variables, takes each wait source off the list before closing it, and leaves the screen
 * dump for last.
 */
#include "posix/host.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "posix/file_system.h"
#include "posix/headless_console.h"
#include "posix/host_config.h"
#include "posix/host_waiter.h"
#include "posix/screen_dump.h"
#include "posix/system_clock.h"
#include "posix/tcp_line.h"
#include "posix/terminal_console.h"

namespace posix {
namespace {

using pc::backend::VideoAdapter;

// These own what the pointers in HostBackends refer to, so those pointers hold until static
// destruction. A null pointer means that back end was not set up, which is what host_finish tests.
HostSettings settings;
SystemClock system_clock;
HostWaiter host_waiter;
std::unique_ptr<PosixFileSystem> file_system;
std::unique_ptr<TerminalConsole> terminal;
std::unique_ptr<HeadlessConsole> headless;
std::array<std::unique_ptr<TcpLine>, 4> tcp_lines;

// Nothing has started yet: the message and exit code 2 are all the sysop gets.
[[noreturn]] void refuse_to_start(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

}  // namespace

HostBackends host_start(HostLines lines) {
    std::string error;
    const Environment environment = [](const char* name) -> const char* { return std::getenv(name); };
    if (!read_host_settings(environment, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, settings, error))
        refuse_to_start(error);
    if (lines == HostLines::none) settings.lines = {};

    HostBackends host;
    // Listening first: a port that cannot be had refuses the start before the terminal is
    // taken over.
    for (size_t i = 0; i < settings.lines.size(); ++i) {
        const LineSettings& wiring = settings.lines[i];
        if (wiring.kind != LineKind::tcp) continue;
        tcp_lines[i] = std::make_unique<TcpLine>();
        // Index 0 is COM1, so a failure on the first line is reported under KAVRO_COM1.
        if (!tcp_lines[i]->listen(wiring.host, wiring.port, error))
            refuse_to_start("KAVRO_COM" + std::to_string(i + 1) + ": " + error);
        add_wait_source(*tcp_lines[i]);
        host.lines[i] = tcp_lines[i].get();
    }
    if (settings.console == ConsoleKind::terminal) {
        const VideoAdapter video = settings.machine.video;
        terminal = std::make_unique<TerminalConsole>();
        if (!terminal->open(settings.console_device, video == VideoAdapter::mda || video == VideoAdapter::vga_mono,
                            error))
            refuse_to_start(error);
        add_wait_source(*terminal);
        host.console = terminal.get();
    } else {
        headless = std::make_unique<HeadlessConsole>();
        if (!headless->open_keyboard(settings.keyboard, error)) refuse_to_start(error);
        add_wait_source(*headless);
        host.console = headless.get();
    }
    file_system = std::make_unique<PosixFileSystem>(settings.drive_roots);
    host.files = file_system.get();
    host.clock = &system_clock;
    host.waiter = &host_waiter;
    host.config = settings.machine;
    return host;
}

void host_finish(const pc::backend::ScreenView& final_screen) {
    // Drawn while the terminal is still held, so the sysop sees the last screen while the lines
    // below finish their output.
    if (terminal) terminal->present(final_screen);
    for (std::unique_ptr<TcpLine>& line : tcp_lines) {
        if (!line) continue;
        remove_wait_source(*line);
        line->finish();
    }
    if (terminal) {
        remove_wait_source(*terminal);
        terminal->close();
    }
    if (headless) remove_wait_source(*headless);
    std::string error;
    // Comes after the terminal is given back, so an error message is not written into the curses
    // screen. A failed dump is only reported and does not stop the exit.
    if (!settings.screen_dump.empty() && !write_screen_dump(settings.screen_dump, final_screen, error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

}  // namespace posix
