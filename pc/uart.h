#pragma once

namespace pc {

// The four serial ports of the machine: 16550 UARTs on the port bus at the COM port
// addresses and IRQs (pc/com_ports.h), each wired to the Line of its COM port (pc::line). A
// port without a line shows no carrier, receives nothing and drops what it sends.
//
// The wire is instant: a byte written to the transmit holding register leaves at once when
// the line takes it. Received bytes are taken from the line, as many as the receive buffer
// has room for, after every idle wait and when the receive buffer or the line status is
// read; a buffer found full after an idle wait overruns. Nothing is received while DTR is
// off: a modem passes no data to a terminal that is not ready, and a resident driver
// sharing the line keeps its bytes.

// Claims the UARTs' addresses and hooks them into the idle wait; all registers at their
// power-on values. Called by machine_start.
void install_uarts();

}  // namespace pc
