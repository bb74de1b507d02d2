#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/backend/clock.h"
#include "pc/backend/failure_log.h"
#include "pc/backend/file_system.h"
#include "pc/backend/machine_config.h"

// The program's host: every call that the programs (door/, serial/, editor/, tools/,
// runtime/) make of what they run on, beyond the machine's interrupts, ports, video memory
// and conventional memory. On DOS each was a service of the system, a resident program or
// the BBS around the door; here the installed back ends answer them. This is the one part of
// those back ends that the programs include.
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
// The line behind the COM port was asked to answer and its caller has not connected yet: a
// modem waiting for its ring.
bool awaiting_caller(int com_index);
// Where that caller reaches it, as a modem's CONNECT line said (pc/backend/line.h); empty
// when the host does not say.
std::string caller_address(int com_index);
// The door's call is local: the host may hand the sysop the terminal it kept for a caller,
// as the BBS left the local screen to the door.
void begin_local_call();

}  // namespace pc
