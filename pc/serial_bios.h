#pragma once

namespace pc {

// The BIOS's own int 14h, there when no resident driver has taken the vector. The COM
// ports of this machine are reached through their UARTs only, so the BIOS answers every
// call as a port that is not there: AH = FFh, time-out and every error bit. A FOSSIL's
// initialisation then finds no signature and a Digi open fails, as on a PC without the
// driver.
void install_serial_bios();

}  // namespace pc
