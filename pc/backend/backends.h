#pragma once
#include "pc/backend/clock.h"
#include "pc/backend/console.h"
#include "pc/backend/failure_log.h"
#include "pc/backend/file_system.h"
#include "pc/backend/host_settings.h"
#include "pc/backend/line.h"
#include "pc/backend/line_wiring.h"
#include "pc/backend/local_call.h"
#include "pc/backend/machine_config.h"
#include "pc/backend/notices.h"
#include "pc/backend/run_record.h"
#include "pc/backend/waiter.h"

namespace pc {

// Everything the machine runs on, as a program's start or a test hands it over.
struct Backends {
    backend::Console* console = nullptr;  // none: nothing is drawn and no key arrives
    backend::FileSystem* files = nullptr;
    backend::Clock* clock = nullptr;
    backend::Waiter* waiter = nullptr;
    backend::MachineConfig config;
    backend::Line* lines[4] = {};                // COM1..COM4; none: nothing on that port
    backend::LineWiring* wiring = nullptr;       // none: no line comes after the start
    backend::LocalCall* local_call = nullptr;    // none: a local call changes nothing on the host
    backend::FailureLog* failure_log = nullptr;  // none: the reasons for an end go nowhere
    backend::RunRecord* run_record = nullptr;    // none: a batch run's account goes nowhere
    backend::Notices* notices = nullptr;         // none: what a running program says goes nowhere
    backend::HostSettings* settings = nullptr;   // none: a message's remedy names no setting
};

}  // namespace pc
