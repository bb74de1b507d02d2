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
#include "pc/host.h"

#include <string>

// The back ends the machine runs on, as the power-on wiring (pc/machine.h) installed them:
// what the devices reach the outside through. The programs reach them only through the
// calls of pc/host.h.
namespace pc {

backend::Console* console();  // none: nothing is drawn and no key arrives
backend::Waiter& waiter();
backend::Line* line(int com_index);  // 0 for COM1; none: nothing on that port
// Hands the current screen to the console.
void present_screen();

}  // namespace pc
