#include "posix/host.h"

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
#include "posix/terminal_console.h"

namespace posix {
namespace {

using pc::backend::VideoAdapter;

HostSettings settings;
SystemClock system_clock;
HostWaiter host_waiter;
std::unique_ptr<PosixFileSystem> file_system;
std::unique_ptr<TerminalConsole> terminal;
std::unique_ptr<HeadlessConsole> headless;

// Nothing has started yet: the message and exit code 2 are all the sysop gets.
[[noreturn]] void refuse_to_start(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

}  // namespace

HostBackends host_start() {
    std::string error;
    const Environment environment = [](const char* name) -> const char* { return std::getenv(name); };
    if (!read_host_settings(environment, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, settings, error))
        refuse_to_start(error);

    HostBackends host;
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
    if (terminal) {
        terminal->present(final_screen);
        remove_wait_source(*terminal);
        terminal->close();
    }
    if (headless) remove_wait_source(*headless);
    std::string error;
    if (!settings.screen_dump.empty() && !write_screen_dump(settings.screen_dump, final_screen, error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

}  // namespace posix
