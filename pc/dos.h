#pragma once

namespace pc {

// DOS and the multitasker as the machine configuration describes them: int 21h (version,
// true version, the DESQview probe, date, time), int 28h (idle), int 2Fh (SHARE, Windows,
// time-slice release) and int 15h (the DESQview programming interface).
void install_dos_services();

}  // namespace pc
