#pragma once
#include <cstdint>

namespace pc {

// An idle wait with no moment named sleeps until input arrives: a key, a line's data or
// room, a hang-up, word from the host.
constexpr uint32_t until_input = UINT32_MAX;

// Where the machine gives the host its time: the console is brought up to date, then the
// host blocks until input arrives (or `at_most_ms`), then gathered input is handed to the
// devices (keyboard buffer, idle hooks), pending interrupts are delivered and the call is
// watched. The waits of the BIOS and the drivers for a key or for the line.
void idle_wait(uint32_t at_most_ms = until_input);

// A release of the time slice (int 28h, int 2Fh AX=1680h, the DESQview pause): the rest of
// the machine gets its turn as in an idle wait, but the program has control back at once,
// so that a timed loop keeps its pace. Sleeping is left to the waits that know what they
// wait for; a turn within a millisecond of the host's last time has nothing to take.
void give_turn();

// A program that polls for input (a keyboard or driver status loop): after a run of empty
// polls the machine idles on its behalf, as a multitasker does for a program it sees
// polling, until input arrives or the moment the program named below.
void note_input_poll();
constexpr int polls_before_idle = 200;

// A polling program that shows the time to the second: its idles sleep no later than the
// clock's next second. Once that has come they no longer sleep (nor ask the host again
// within a millisecond), so that the program's loop reaches its next look at the clock,
// until it names the next second again or goes back to waiting for input alone.
void wake_at_next_clock_second();
void wake_for_input_only();

// A polling program whose passes would find nothing until input arrives or the moment it
// named: the host sleeps until one of them in one wait, so that the program need not run
// those passes one by one. True when the named moment has come, every pass up to it having
// found nothing; false when the wait ended before it (input, word from the host, or no
// moment named), and the program's next pass looks.
bool idle_until_named_moment();

// While one lives, releases of the time slice give the host no turn: they are those of a
// polling program's passes that lay within the host's last wait, counted at once after it.
struct PassesOfLastWait {
    PassesOfLastWait();
    ~PassesOfLastWait();
    PassesOfLastWait(const PassesOfLastWait&) = delete;
    PassesOfLastWait& operator=(const PassesOfLastWait&) = delete;
};

// A timed wait of the program: the console is brought up to date and the host sleeps.
void delay_ms(uint32_t ms);

// The line of the caller the program serves, by COM port (0 for COM1). After every wait of
// the machine (idle wait, time-slice release, delay) a lost carrier on that line, the
// caller gone or the host told so, ends the watch and calls `on_lost`, which is meant to end
// the program: no wait can outlive the call.
using CallLost = void (*)();
void watch_call(int com_index, CallLost on_lost);
void stop_watching_call();

// Devices that take input from the host after every wait (the serial lines).
using IdleHook = void (*)();
void add_idle_hook(IdleHook hook);

void reset_idle();

}  // namespace pc
