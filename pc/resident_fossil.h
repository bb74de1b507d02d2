#pragma once

namespace pc {

// A resident FOSSIL on int 14h, as the sysop loads one before the door runs: FOSSIL port n
// is the line of COM n+1, with the driver's own buffers. Installed by machine_start when the
// configuration has it loaded.
void install_resident_fossil();

}  // namespace pc
