#pragma once
#include <cstdint>

#include "pc/host.h"

// The machine's own part of the idle waits of pc/host.h: where the interrupts and drivers
// that a program calls give the host its turn.
namespace pc {

// A release of the time slice (int 28h, int 2Fh AX=1680h, the DESQview pause): the rest of
// the machine gets its turn as in an idle wait, but the program has control back at once,
// so that a timed loop keeps its pace. Sleeping is left to the waits that know what they
// wait for; a turn within a millisecond of the host's last time has nothing to take.
void give_turn();

// A program that polls for input (a keyboard or driver status loop): after a run of empty
// polls the machine idles on its behalf, as a multitasker does for a program it sees
// polling, until input arrives or the moment the program named (pc/host.h).
void note_input_poll();
constexpr int polls_before_idle = 200;

// Devices that take input from the host after every wait (the serial lines).
using IdleHook = void (*)();
void add_idle_hook(IdleHook hook);

void reset_idle();

}  // namespace pc
