/*
 * Dispatches software and hardware interrupts through one table of 256 handlers. intr calls a
 * handler directly with the caller's registers, whatever the interrupt flag says, while
 * deliver_interrupts draws pending requests from the interrupt controller only while the flag is
 * set.
 */
#include "pc/interrupts.h"

#include <array>

#include "pc/pic.h"

namespace pc {
namespace {

std::array<InterruptHandler, 256> vectors{};
bool logging = false;
std::vector<InterruptCall> log_entries;
bool interrupt_flag = true;
bool delivering = false;

}  // namespace

void set_vector(uint8_t vector, InterruptHandler handler) { vectors[vector] = handler; }
InterruptHandler get_vector(uint8_t vector) { return vectors[vector]; }

void intr(uint8_t vector, Registers& regs) {
    // Copied first because the handler writes its results over regs. The entry is added after the
    // handler returns, so a nested intr is logged before the call that made it.
    const Registers in = regs;
    if (InterruptHandler handler = vectors[vector]) handler(regs);
    if (logging) log_entries.push_back({vector, in, regs});
}

void set_call_logging(bool on) { logging = on; }
const std::vector<InterruptCall>& call_log() { return log_entries; }
void clear_call_log() { log_entries.clear(); }

void disable_interrupts() { interrupt_flag = false; }

void enable_interrupts() {
    interrupt_flag = true;
    deliver_interrupts();
}

bool interrupts_enabled() { return interrupt_flag; }

void deliver_interrupts() {
    // The CPU takes an interrupt only between instructions with IF set, and clears IF
    // while the handler runs; IRET sets it again.
    if (!interrupt_flag || delivering) return;
    delivering = true;
    int vector;
    // The flag is tested first because pic_acknowledge already moves the request into service. If
    // a handler enables interrupts, delivering stops it from re-entering here, and further
    // requests wait for this loop.
    while (interrupt_flag && (vector = pic_acknowledge()) >= 0) {
        interrupt_flag = false;
        Registers scratch;
        if (InterruptHandler handler = vectors[static_cast<uint8_t>(vector)]) handler(scratch);
        interrupt_flag = true;
    }
    delivering = false;
}

void reset_interrupts() {
    vectors.fill(nullptr);
    logging = false;
    log_entries.clear();
    interrupt_flag = true;
    delivering = false;
}

}  // namespace pc
