#pragma once
#include <cstdint>

namespace pc {

// The longest one idle wait blocks: short enough that a wait loop which refreshes a clock
// display once per ten waits still shows every second.
constexpr uint32_t idle_wait_max_ms = 50;

// Where the machine gives the host its time: the console is brought up to date, then the
// host blocks until input arrives or the next tick, then gathered input is handed to the
// devices (keyboard buffer, idle hooks) and pending interrupts are delivered. Behind int 28h,
// int 2Fh AX=1680h and the DESQview pause.
void idle_wait();

// A program that polls for input without releasing its time slice (a keyboard status
// loop): after a run of empty polls the machine idles on its behalf, as a multitasker does
// for a program it sees polling.
void note_input_poll();
constexpr int polls_before_idle = 200;

// A timed wait of the program: the console is brought up to date and the host sleeps.
void delay_ms(uint32_t ms);

// Devices that take input from the host after every wait (the serial lines).
using IdleHook = void (*)();
void add_idle_hook(IdleHook hook);

void reset_idle();

}  // namespace pc
