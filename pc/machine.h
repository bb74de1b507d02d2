#pragma once
#include "pc/backend/backends.h"
#include "pc/installed_backends.h"

// The machine's power-on: the back ends installed, every device reset and the BIOS, DOS and
// resident driver services put on their vectors.

namespace pc {

// Resets every part of the machine to its power-on state and installs the BIOS and DOS
// services over the given back ends. A program calls it once at start; a test before each
// case.
void machine_start(const Backends& backends);

// Makes `backends` the installed ones (pc/installed_backends.h), without the rest of the
// power-on; machine_start does it first.
void install_backends(const Backends& backends);

}  // namespace pc
