#pragma once
#include <cstdint>
#include <vector>

#include "pc/registers.h"

namespace pc {

// An interrupt handler: a BIOS, DOS or driver service for software interrupts, or an
// interrupt service routine for a hardware IRQ (which gets a scratch register record).
using InterruptHandler = void (*)(Registers&);

void set_vector(uint8_t vector, InterruptHandler handler);
InterruptHandler get_vector(uint8_t vector);

// A software interrupt. A vector without a handler returns at once, as an IRET stub does.
void intr(uint8_t vector, Registers& regs);

// The call log: every intr with the registers going in and coming out. Off unless a test
// turns it on, so an idle program does not grow it.
struct InterruptCall {
    uint8_t vector;
    Registers in;
    Registers out;
};
void set_call_logging(bool on);
const std::vector<InterruptCall>& call_log();
void clear_call_log();

// The CPU interrupt flag. Enabling interrupts delivers any IRQ that is pending.
void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();

// Runs the handlers of pending unmasked IRQs while interrupts are enabled. Called at the
// machine's well-defined points: enabling interrupts, a port access, the idle wait.
void deliver_interrupts();

void reset_interrupts();

}  // namespace pc
