#pragma once

namespace pc {

// Digi's resident driver for its multiport boards on int 14h: Digi port n is the line of
// COM n+1, with the driver's own buffers. Installed by machine_start when the configuration
// has it loaded and no FOSSIL owns int 14h.
void install_resident_digi();

}  // namespace pc
