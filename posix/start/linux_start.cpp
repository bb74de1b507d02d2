#include "posix/start/linux_start.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

#include "posix/console/terminal_type.h"
#include "posix/line/borrowed_descriptors.h"
#include "posix/line/fd_line.h"
#include "posix/line/pty_line.h"
#include "posix/line/stdio_line.h"
#include "posix/line/tcp_line.h"
#include "posix/line/tty_line.h"
#include "posix/start/open_modes.h"
#include "posix/start/screen_dump_file.h"

namespace posix {
namespace {

using pc::backend::VideoAdapter;

// A line of one kind on `clock` with the wiring's options, or null when `open` fails.
template <typename Kind, typename Open>
std::unique_ptr<StreamLine> opened(pc::backend::Clock& clock, const LineOptions& options, Open open) {
    auto line = std::make_unique<Kind>(clock, options);
    if (!open(*line)) return nullptr;
    return line;
}

// The line a COM port's wiring asks for; null, with a one-line message, when it cannot be
// had.
std::unique_ptr<StreamLine> make_line(pc::backend::Clock& clock, const LineSettings& wiring, std::string& error) {
    const LineOptions& options = wiring.options;
    switch (wiring.kind) {
        case LineKind::stdio:
            return opened<StdioLine>(clock, options,
                                     [&](StdioLine& l) { return l.open(STDIN_FILENO, STDOUT_FILENO, error); });
        case LineKind::fd:
            return opened<FdLine>(clock, options, [&](FdLine& l) { return l.open(wiring.fd, false, error); });
        case LineKind::tcp:
            return opened<TcpLine>(clock, options,
                                   [&](TcpLine& l) { return l.listen(wiring.host, wiring.port, error); });
        case LineKind::tty:
            return opened<TtyLine>(clock, options, [&](TtyLine& l) { return l.open(wiring.path, error); });
        case LineKind::pty:
            return opened<PtyLine>(clock, options, [&](PtyLine& l) { return l.open(wiring.path, error); });
        case LineKind::none: break;
    }
    return nullptr;
}

// The terminal that standard input and output both are, by its device path; false when they
// are not one terminal.
bool standard_io_terminal(std::string& device) {
    struct stat in {
    }, out{};
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return false;
    if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0 || in.st_rdev != out.st_rdev) return false;
    char name[256];
    if (ttyname_r(STDIN_FILENO, name, sizeof name) != 0) return false;
    device = name;
    return true;
}

// The type the console that KAVRO_CONSOLE names is drawn for: KAVRO_CONSOLE_TERM, else for a
// pseudo-terminal the default (the sysop's terminal program, of which the caller's TERM says
// nothing), else the environment's TERM as far as the terminal database knows it.
std::string console_terminal_type(const StartSettings& settings) {
    if (!settings.console_term.empty()) return settings.console_term;
    if (settings.console == ConsoleKind::pty) return default_terminal_type;
    return terminal_type_or_default(settings.terminal.c_str());
}

bool monochrome(const StartSettings& settings) {
    return settings.machine.video == VideoAdapter::mda || settings.machine.video == VideoAdapter::vga_mono;
}

}  // namespace

// Nothing has started yet: the line and exit code 2 are all the sysop gets.
void LinuxStart::refuse_to_start(const std::string& message) {
    failure_log.write_line(pc::backend::failure_line(system_clock.now(), std::nullopt, program, message));
    std::exit(2);
}

void LinuxStart::note_caller_files() {
    for (const LineSettings& wiring : settings.lines) {
        switch (wiring.kind) {
            case LineKind::stdio:
                failure_log.add_caller_file(STDIN_FILENO);
                failure_log.add_caller_file(STDOUT_FILENO);
                break;
            case LineKind::fd: failure_log.add_caller_file(wiring.fd); break;
            case LineKind::tty: failure_log.add_caller_file(wiring.path); break;
            // A listener's caller and a new pty are never the descriptors the program started with.
            case LineKind::tcp:
            case LineKind::pty:
            case LineKind::none: break;
        }
    }
}

LinuxStart::LinuxStart(std::string program_name, WiredLines lines, LocalScreen screen)
    : program(std::move(program_name)) {
    std::string error;
    // The one look at the environment: everything after it goes by the settings.
    const Environment environment = [](const char* name) -> const char* { return std::getenv(name); };
    const bool understood =
        read_start_settings(environment, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, settings, error);
    failure_log.set_log_file(settings.failure_log);
    if (!understood) refuse_to_start(error);
    if (lines == WiredLines::none) settings.lines = {};
    if (screen == LocalScreen::none) settings.console = ConsoleKind::headless;
    note_caller_files();

    // Lines first: one that cannot be had refuses the start before the terminal is taken
    // over.
    bool any_line = false;
    for (size_t i = 0; i < settings.lines.size(); ++i) {
        if (settings.lines[i].kind == LineKind::none) continue;
        if (!install_line(i, error)) refuse_to_start(line_setting(i) + ": " + error);
        any_line = true;
    }
    // The BBS's word that the caller is gone; a program without a line keeps the ordinary
    // ends of SIGHUP and SIGTERM.
    if (any_line) install_hangup_signals();
    if (lines == WiredLines::wired) installed.wiring = this;
    if (!settings.console_term.empty() && !terminal_type_known(settings.console_term))
        refuse_to_start("KAVRO_CONSOLE_TERM: the terminal database has no type \"" +
                        shown_value(settings.console_term) + "\"");
    // Drawn for a type that cannot draw it, the screen would be garbage: the run goes on
    // without it.
    if (settings.console != ConsoleKind::headless) {
        if (const std::string why = why_screen_not_drawn(console_terminal_type(settings)); !why.empty()) {
            failure_log.write_host_line(why);
            settings.console = ConsoleKind::headless;
        }
    }
    if (settings.console == ConsoleKind::terminal) {
        terminal = std::make_unique<TerminalConsole>();
        if (!terminal->open(settings.console_device, console_terminal_type(settings), monochrome(settings), error))
            refuse_to_start(error);
        poll_waiter.add(*terminal);
        consoles.add(*terminal);
        failure_log.hold_error_output();
        if (isatty(STDOUT_FILENO) == 1) run_record.hold();
    } else {
        // Beside a pseudo-terminal's screen, a key file still types.
        headless = std::make_unique<HeadlessConsole>();
        if (!headless->open_keyboard(settings.keyboard, error)) refuse_to_start(error);
        poll_waiter.add(*headless);
        consoles.add(*headless);
    }
    if (settings.console == ConsoleKind::pty) {
        pty_console = std::make_unique<PtyConsole>();
        if (!pty_console->open(settings.console_device, console_terminal_type(settings), monochrome(settings), error))
            refuse_to_start(error);
        poll_waiter.add(*pty_console);
        consoles.add(*pty_console);
    }
    installed.console = &consoles;
    if (settings.local_call_takes_standard_io) installed.local_call = this;
    file_system = std::make_unique<PosixFileSystem>(settings.drive_roots);
    installed.files = file_system.get();
    installed.clock = &system_clock;
    installed.waiter = &poll_waiter;
    installed.config = settings.machine;
    installed.failure_log = &failure_log;
    installed.notices = &failure_log;
    installed.run_record = &run_record;
    installed.settings = &host_settings;
    if (any_line) return_descriptors_on_fatal_signals();
}

void LinuxStart::warn_of_open_modes(std::string_view dos_name) {
    const std::string warning = open_modes_warning(file_system->host_file(dos_name).path);
    if (!warning.empty())
        failure_log.write_line(pc::backend::failure_line(system_clock.now(), std::nullopt, program, warning));
}

bool LinuxStart::install_line(size_t com_index, std::string& error) {
    stream_lines[com_index] = make_line(system_clock, settings.lines[com_index], error);
    if (!stream_lines[com_index]) return false;
    poll_waiter.add(*stream_lines[com_index]);
    poll_waiter.add(stream_lines[com_index]->output_source());
    installed.lines[com_index] = stream_lines[com_index].get();
    return true;
}

void LinuxStart::install_hangup_signals() {
    if (!hangups) hangups = std::make_unique<HangupSignals>(poll_waiter);
    for (const std::unique_ptr<StreamLine>& line : stream_lines)
        if (line) line->hear_hangups(*hangups);
}

pc::backend::Line* LinuxStart::wire_descriptor(int com_index, int descriptor, bool telnet, std::string& error) {
    const auto index = static_cast<size_t>(com_index);
    const std::string wiring = "fd:" + std::to_string(descriptor) + (telnet ? ",telnet" : "");
    std::array<LineSettings, 4> wired = settings.lines;
    if (!check_caller_connection(descriptor, error) || !read_line_setting(wiring, index, wired, error)) return nullptr;
    settings.lines = wired;
    if (!install_line(index, error)) {
        settings.lines[index] = {};
        return nullptr;
    }
    // Standard error that is this connection is the caller's screen, not the sysop's.
    failure_log.add_caller_file(descriptor);
    // As for a line of the settings: the hang-up signals are the caller's once the port is
    // open, and a crash gives the BBS its socket back as it was.
    install_hangup_signals();
    return_descriptors_on_fatal_signals();
    return stream_lines[index].get();
}

void LinuxStart::begin_local_call() {
    if (local_call_begun) return;
    local_call_begun = true;
    std::string device;
    if (!standard_io_terminal(device)) return;
    // The BBS's own terminal, so its own TERM.
    const std::string type = terminal_type_or_default(settings.terminal.c_str());
    if (const std::string why = why_screen_not_drawn(type); !why.empty()) {
        failure_log.write_host_line(why);
        return;
    }
    for (size_t i = 0; i < stream_lines.size(); ++i) {
        if (!stream_lines[i] || !(settings.lines[i].kind == LineKind::stdio ||
                                  (settings.lines[i].kind == LineKind::fd && settings.lines[i].fd <= STDOUT_FILENO)))
            continue;
        poll_waiter.remove(*stream_lines[i]);
        poll_waiter.remove(stream_lines[i]->output_source());
        stream_lines[i]->finish();
    }
    local_terminal = std::make_unique<TerminalConsole>();
    std::string error;
    if (!local_terminal->open(device, type, monochrome(settings), error)) {
        // The run goes on without it, as it would have before.
        failure_log.write_host_line(error);
        local_terminal.reset();
        return;
    }
    poll_waiter.add(*local_terminal);
    consoles.add(*local_terminal);
    failure_log.hold_error_output();
}

void LinuxStart::finish(const pc::backend::ScreenView& final_screen) {
    if (terminal) terminal->present(final_screen);
    if (local_terminal) local_terminal->present(final_screen);
    if (pty_console) pty_console->present(final_screen);
    for (std::unique_ptr<StreamLine>& line : stream_lines) {
        if (!line) continue;
        poll_waiter.remove(*line);
        poll_waiter.remove(line->output_source());
        line->finish();
    }
    // The hang-up handlers stay as long as the start: a BBS's wrapper shell dying around the
    // door sends its session's SIGHUP while the door is on its way out, which must not cost
    // the screen dump or the exit code.
    if (terminal) {
        poll_waiter.remove(*terminal);
        terminal->close();
    }
    if (local_terminal) {
        poll_waiter.remove(*local_terminal);
        local_terminal->close();
    }
    run_record.finish();
    failure_log.release_error_output();
    if (pty_console) {
        poll_waiter.remove(*pty_console);
        pty_console->close();
    }
    if (headless) poll_waiter.remove(*headless);
    std::string error;
    if (!settings.screen_dump.empty() && !write_screen_dump(settings.screen_dump, final_screen, error))
        failure_log.write_host_line(error);
}

}  // namespace posix
