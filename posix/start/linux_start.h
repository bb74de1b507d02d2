#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/backend/backends.h"
#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/console/console_set.h"
#include "posix/console/headless_console.h"
#include "posix/console/pty_console.h"
#include "posix/console/terminal_console.h"
#include "posix/files/file_system.h"
#include "posix/line/hangup_signals.h"
#include "posix/line/stream_line.h"
#include "posix/settings/linux_settings.h"
#include "posix/start/host_failure_log.h"
#include "posix/start/host_run_record.h"
#include "posix/start/start_settings.h"

namespace posix {

// Which programs get the COM lines: the door serves its caller on them; the sysop's tools
// never touch them, so they run beside a door that holds its listener.
enum class WiredLines { wired, none };
// Whether the program draws the sysop's screen where the settings say, or on nothing (a
// run whose only output is its account, as a dry run's).
enum class LocalScreen { as_set, none };

// The Linux back ends of one program, built from the KAVRO_* environment and the process's
// terminal, and everything they own: the waiter polls the lines, the hang-up signals and the
// consoles that the start hands it, and all of it goes with the start. A program keeps its
// start until the process ends.
class LinuxStart final : public pc::backend::LineWiring, private pc::backend::LocalCall {
public:
    // A setting that is not understood, or a line or console that cannot be had, refuses
    // the start: one line on the failure log (standard error and KAVRO_LOG) and exit code 2.
    // `program` is the name the program was started by (argv[0]), for that line.
    explicit LinuxStart(std::string program, WiredLines lines = WiredLines::wired,
                        LocalScreen screen = LocalScreen::as_set);
    LinuxStart(const LinuxStart&) = delete;
    LinuxStart& operator=(const LinuxStart&) = delete;

    const pc::Backends& backends() const { return installed; }

    // Once, at the start: a line on the failure log when users outside the owner and group
    // may write the shared user file `dos_name` or its directory (open_modes.h).
    void warn_of_open_modes(std::string_view dos_name);

    // A descriptor line for a COM port, as KAVRO_COMn=fd:N[,telnet] would give it, for a
    // descriptor that is a socket or a terminal; null, why in `error`, for any other.
    pc::backend::Line* wire_descriptor(int com_index, int descriptor, bool telnet, std::string& error) override;

    // At every exit: draws the final screen, lets the lines' held output leave and closes
    // them, writes KAVRO_SCREEN_DUMP, gives the terminal back, then writes the run's
    // account to standard output and lets standard error have the failure log's lines.
    void finish(const pc::backend::ScreenView& final_screen);

private:
    // Makes and installs the line of settings.lines[com_index]; false, with a one-line
    // message, when it cannot be had.
    bool install_line(size_t com_index, std::string& error);
    // The BBS's word that the caller is gone, for every line there is: the signals once,
    // heard by each line.
    void install_hangup_signals();
    // Standard I/O's terminal, which a line kept for a caller, becomes a console of the
    // sysop's: the lines on it give it back as they found it first.
    void begin_local_call() override;

    [[noreturn]] void refuse_to_start(const std::string& message);
    // The caller's descriptors and devices that standard error may be.
    void note_caller_files();

    std::string program;
    StartSettings settings;
    HostFailureLog failure_log;
    HostRunRecord run_record;
    LinuxSettings host_settings;
    SystemClock system_clock;
    PollWaiter poll_waiter;
    // The lines hear them: made after the first line, gone after the lines.
    std::unique_ptr<HangupSignals> hangups;
    std::unique_ptr<PosixFileSystem> file_system;
    std::unique_ptr<TerminalConsole> terminal;
    std::unique_ptr<HeadlessConsole> headless;
    std::unique_ptr<TerminalConsole> local_terminal;  // standard I/O's, from a local call on
    std::unique_ptr<PtyConsole> pty_console;
    bool local_call_begun = false;
    ConsoleSet consoles;
    std::array<std::unique_ptr<StreamLine>, 4> stream_lines;
    pc::Backends installed;
};

}  // namespace posix
