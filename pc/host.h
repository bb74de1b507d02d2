#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/backend/clock.h"
#include "pc/backend/failure_log.h"
#include "pc/backend/file_system.h"
#include "pc/backend/host_settings.h"
#include "pc/backend/machine_config.h"

// The program's host: every call that the programs (door/, serial/, editor/, tools/,
// runtime/) make of what they run on, beyond the machine's interrupts, ports, video memory
// and conventional memory. On DOS each was a service of the system, a resident program or
// the BBS around the door; here the installed back ends answer them. This is the one part of
// those back ends that the programs include; the back-end types its calls take and give
// (DosError, FileIdentity, HostSetting...) come with it.
namespace pc {

// DOS's file services: every file a program opens, reads, writes, locks and renames.
backend::FileSystem& files();
// The DOS date and time, and the timer tick that a program's pauses are measured by.
backend::Clock& clock();
// What the machine is (DOS version, multitasker, SHARE, drivers) and how long a program
// retries a file another node holds, as SHARE's retry count set it.
const backend::MachineConfig& config();
// Where the reason for an end nobody chose goes (a BBS's log); none: nowhere.
backend::FailureLog* failure_log();
// A line of a batch run's account, as a tool printed to its redirected output; nowhere when
// the host keeps none (pc/backend/run_record.h).
void record_line(std::string_view line);
// A notice of the running program to whoever watches the node, as a door wrote to the BBS's
// status line; nowhere when the host takes none (pc/backend/notices.h).
void notice_line(std::string_view line);
// The bell a program rings by writing BEL to the screen: the PC's speaker, here the sysop's
// terminal's bell; nothing when there is no console.
void console_beep();
// Whether anybody can type on the sysop's console, as a door asked whether a keyboard was
// attached (pc/backend/console.h); none: nobody.
bool console_can_type();
// Whether a key of that character waits in the keyboard buffer: the look a resident program
// takes for its hot key (Ctrl-C during a wait); the keys stay.
bool keyboard_holds(uint8_t character);
// Wires a COM port to a descriptor the BBS handed down, as a door32 BBS passed its socket
// (pc/backend/line_wiring.h). False, why in `error`, and nothing changes, when the port has a
// line already or the host cannot wire this one.
bool wire_descriptor_line(int com_index, int descriptor, bool telnet, std::string& error);
// Whether the host put a line behind the COM port, as a port's UART was fitted or not: one
// with nothing behind it would open and find no carrier.
bool line_wired(int com_index);
// The line behind the COM port was asked to answer and its caller has not connected yet: a
// modem waiting for its ring.
bool awaiting_caller(int com_index);
// Where that caller reaches it, as a modem's CONNECT line said (pc/backend/line.h); empty
// when the host does not say.
std::string caller_address(int com_index);
// The door's call is local: the host may hand the sysop the terminal it kept for a caller,
// as the BBS left the local screen to the door.
void begin_local_call();

// The host's setting that gives what a program found missing, as the sysop writes it, for
// the remedy its message names (pc/backend/host_settings.h); empty when the host names none.
std::string host_setting(backend::HostSetting setting, int index = 0);

// The waits of a program, which on DOS spun on the BIOS and the clock while a multitasker
// took the idle time; here the host sleeps in them until what they wait for comes.

// An idle wait with no moment named sleeps until input arrives: a key, a line's data or
// room, a hang-up, word from the host.
constexpr uint32_t until_input = UINT32_MAX;

// Where the machine gives the host its time: the console is brought up to date, then the
// host blocks until input arrives (or `at_most_ms`), then gathered input is handed to the
// devices (keyboard buffer, idle hooks), pending interrupts are delivered and the call is
// watched. The waits of the BIOS and the drivers for a key or for the line.
void idle_wait(uint32_t at_most_ms = until_input);

// A timed wait of the program, as it counted the timer's ticks: the console is brought up to
// date and the host sleeps.
void delay_ms(uint32_t ms);

// A polling program that shows the time to the second: its idles sleep no later than the
// clock's next second. Once that has come they no longer sleep (nor ask the host again
// within a millisecond), so that the program's loop reaches its next look at the clock,
// until it names the next second again or goes back to waiting for input alone.
void wake_at_next_clock_second();
void wake_for_input_only();

// A polling program whose passes would find nothing until input arrives or the moment it
// named: the host sleeps until one of them in one wait, so that the program need not run
// those passes one by one. True when the named moment has come, every pass up to it having
// found nothing; false when the wait ended before it (input, word from the host, or no
// moment named), and the program's next pass looks.
bool idle_until_named_moment();

// While one lives, releases of the time slice give the host no turn: they are those of a
// polling program's passes that lay within the host's last wait, counted at once after it.
struct PassesOfLastWait {
    PassesOfLastWait();
    ~PassesOfLastWait();
    PassesOfLastWait(const PassesOfLastWait&) = delete;
    PassesOfLastWait& operator=(const PassesOfLastWait&) = delete;
};

// The line of the caller the program serves, by COM port (0 for COM1), as a door checked
// the carrier in every loop. After every wait of the machine (idle wait, time-slice release,
// delay) a lost carrier on that line, the caller gone or the host told so, ends the watch and
// calls `on_lost`, which is meant to end the program: no wait can outlive the call.
using CallLost = void (*)();
void watch_call(int com_index, CallLost on_lost);
void stop_watching_call();

}  // namespace pc
