#pragma once
#include "pc/backend/clock.h"
#include "pc/backend/console.h"
#include "pc/backend/failure_log.h"
#include "pc/backend/file_system.h"
#include "pc/backend/line.h"
#include "pc/backend/machine_config.h"
#include "pc/backend/notices.h"
#include "pc/backend/run_record.h"
#include "pc/backend/waiter.h"

#include <string>

// The back ends the machine runs on, as the power-on wiring (pc/machine.h) installed them:
// what the devices, the run-time and the toolkit reach the outside through.
namespace pc {

backend::Console* console();  // none: nothing is drawn and no key arrives
// Whether anybody can type on the sysop's console (pc/backend/console.h); none: nobody.
bool console_can_type();
backend::FileSystem& files();
backend::Clock& clock();
backend::Waiter& waiter();
const backend::MachineConfig& config();
backend::Line* line(int com_index);  // 0 for COM1; none: nothing on that port
backend::FailureLog* failure_log();  // none: the reasons for an end go nowhere
// A line of a batch run's account (pc/backend/run_record.h); nowhere when the host keeps none.
void record_line(std::string_view line);
// A notice of the running program (pc/backend/notices.h); nowhere when the host takes none.
void notice_line(std::string_view line);
// Wires a COM port to an inherited descriptor (pc/backend/line_wiring.h). False, why in
// `error`, and nothing changes, when the port has a line already or the host cannot wire
// this one.
bool wire_descriptor_line(int com_index, int descriptor, bool telnet, std::string& error);
// The line behind the COM port was asked to answer and its caller has not connected yet.
bool awaiting_caller(int com_index);
// Where that caller reaches it (pc/backend/line.h); empty when the host does not say.
std::string caller_address(int com_index);

// The door's call is local: the host may hand the sysop the terminal it kept for a caller.
void begin_local_call();

// Hands the current screen to the console.
void present_screen();

}  // namespace pc
