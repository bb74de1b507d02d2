#pragma once

// After the drop file is read, before the port is opened: a caller's connection that the
// drop file names by an inherited descriptor (DOOR32.SYS over a socket or a serial line)
// becomes the line of the door's port, unless the host's settings wired one there already.
// A handle that is no descriptor's number, or a descriptor the host cannot take, ends the
// program with start_refused_exit_code and the reason on the failure log.
void wire_handed_line();
